// Reading reflected members from document values, and applying a document object to an entity.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <string>

#include "Core/property_types.h"
#include "Core/scene_loader.h"
#include "Core/string_utils.h"

namespace {

// Strings, objects and arrays: their payload would be an address, never a number, bool or hash.
bool is_container(const json_value_t& v) {
    return v.kind() == json_kind_string || v.kind() == json_kind_object || v.kind() == json_kind_array;
}

// The number rule: a float as it is, any other kind's payload as a signed integer.
bool number(const json_value_t& v, float& out) {
    if (is_container(v))
        return false;
    out = v.as_float();
    return true;
}

// Toward zero; NaN and values outside the int range give INT_MIN, as the x86 conversion does.
int32_t truncate(float f) {
    // The test is written as a negation so that NaN, which fails every comparison, is caught too.
    // The upper bound is exclusive because 2147483648 does not fit an int32_t, and casting it
    // would be undefined.
    if (!(f >= -2147483648.0f && f < 2147483648.0f))
        return INT32_MIN;
    return int32_t(f);
}

// The first n elements of an array value by the number rule.
bool numbers(const json_value_t& v, float* out, size_t n) {
    // Only a minimum length is asked for: elements after the first n are ignored.
    const json_array_t* a = v.array();
    if (!a || a->size() < n)
        return false;
    // Collecting here first keeps the target unchanged when a later element fails. The buffer
    // limits n to 4.
    float read[4];
    for (size_t i = 0; i < n; ++i)
        if (!number(a->elements[i], read[i]))
            return false;
    std::copy(read, read + n, out);
    return true;
}

// Reads a whole array or nothing: one element that read_one refuses rejects the array and leaves
// out as it was. An empty array is valid and empties the target.
template <class T, class ReadOne>
bool read_array(const json_value_t& v, prop_array_t<T>& out, ReadOne read_one) {
    const json_array_t* a = v.array();
    if (!a)
        return false;
    prop_array_t<T> read(a->size());
    for (size_t i = 0; i < a->size(); ++i)
        if (!read_one(a->elements[i], read[i]))
            return false;
    out = std::move(read);
    return true;
}

// Takes the same steps as the name hash of package_entry_hashes, so hashing this text gives the
// name_hash of the entry written for the same path.
std::string resource_path(const std::string& text) { return path_strip_extension(path_normalise(text)); }

} // namespace

bool read_int_value(const json_value_t& v, int32_t& out) {
    if (is_container(v))
        return false;
    // Integers are taken directly, without passing through float, so large values keep all their
    // bits.
    out = v.kind() == json_kind_float ? truncate(v.as_float()) : v.as_int();
    return true;
}

bool read_float_value(const json_value_t& v, float& out) { return number(v, out); }

bool read_angle_value(const json_value_t& v, float& out) {
    float degrees;
    if (!number(v, degrees))
        return false;
    // Degrees become radians: 180 gives about 3.14159.
    out = degrees / 57.295776f;
    return true;
}

bool read_int2_value(const json_value_t& v, int2& out) {
    float f[2];
    if (!numbers(v, f, 2))
        return false;
    // Both numbers have passed through float, so {1.9, -1.9} gives {1, -1}, and integers beyond
    // 2^24 may lose low bits.
    out = {truncate(f[0]), truncate(f[1])};
    return true;
}

// This and the next two write through &out.x, so the vector types must hold their components as
// consecutive floats starting at x.
bool read_float2_value(const json_value_t& v, float2& out) { return numbers(v, &out.x, 2); }
bool read_float3_value(const json_value_t& v, float3& out) { return numbers(v, &out.x, 3); }
bool read_float4_value(const json_value_t& v, float4& out) { return numbers(v, &out.x, 4); }

float4x4 matrix_from_position_rotation_scale(const float3& p, const float3& degrees, const float3& s) {
    const float x = degrees.x * 0.017453292f, y = degrees.y * 0.017453292f, z = degrees.z * 0.017453292f;
    const float sx = std::sin(x), cx = std::cos(x), sy = std::sin(y), cy = std::cos(y), sz = std::sin(z),
                cz = std::cos(z);
    float4x4 m;
    // Rows are the images of the axes, for row vectors multiplied from the left, so each scale
    // factor multiplies one whole row and the translation sits in row 3. With z = 90 degrees and
    // the other angles 0, row 0 is about (0, 1, 0) * s.x: the x axis turns to +y.
    m.row(0) = float4(cz * cy - sz * sx * sy, sz * cx, -sz * sx * cy - cz * sy, 0) * s.x;
    m.row(1) = float4(-cz * sx * sy - sz * cy, cz * cx, sz * sy - cz * sx * cy, 0) * s.y;
    m.row(2) = float4(sy * cx, sx, cy * cx, 0) * s.z;
    m.row(3) = float4(p, 1);
    return m;
}

// An object whose first three members (keys not examined) are position, rotation in degrees and scale.
bool read_float4x4_value(const json_value_t& v, float4x4& out) {
    const json_object_t* o = v.object();
    // Members are taken by position, so their order in the document matters; members after the
    // third are ignored.
    if (!o || o->size() < 3)
        return false;
    float3 rows[3];
    for (int i = 0; i < 3; ++i)
        if (!read_float3_value(o->members[i].value, rows[i]))
            return false;
    out = matrix_from_position_rotation_scale(rows[0], rows[1], rows[2]);
    return true;
}

bool read_string_value(const json_value_t& v, std::string& out, bool is_resource_path) {
    const std::string* text = v.string();
    if (!text)
        return false;
    out = is_resource_path ? resource_path(*text) : *text;
    return true;
}

bool read_stringhash_value(const json_value_t& v, stringhash& out, bool is_resource_path) {
    if (const std::string* text = v.string()) {
        // With is_resource_path set, spellings that differ only in letter case, slash direction or
        // extension give the same hash.
        out = is_resource_path ? hash_string(resource_path(*text)) : hash_string(*text);
        return true;
    }
    if (is_container(v))
        return false;
    out = stringhash(v.as_uint()); // already a hash
    return true;
}

bool read_bool_value(const json_value_t& v, uint8_t& out) {
    if (is_container(v))
        return false;
    // Keeps the low byte as it is instead of reducing it to 0 or 1, so the integer 2 is stored as
    // 2.
    out = uint8_t(v.as_uint() & 0xFFu);
    return true;
}

bool read_enum_value(const json_value_t& v, int32_t& out) {
    if (is_container(v))
        return false;
    // Unlike read_int_value, integers go through float here: 16777217 is stored as 16777216, and
    // 2147483647 rounds up to 2^31, which truncate turns into INT32_MIN.
    out = truncate(v.kind() == json_kind_float ? v.as_float() : float(v.as_int()));
    return true;
}

namespace {

// The load whose unknown label was reported; a read outside any build is a load of its own.
thread_local uint64_t label_reported_load = 0;

void report_unknown_label(const std::string& text, label_hint_t labels) {
    // Serial 0 stands for a read outside any build and is reported each time. Without the test for
    // 0, the initial value of label_reported_load would silence it. The record is per thread, so a
    // load is silenced only on the thread that reported it.
    const uint64_t load = scene_build_serial();
    if (load != 0 && load == label_reported_load)
        return;
    label_reported_load = load;
    // The document's text is shown cut short and with its control bytes masked.
    std::string shown = text.substr(0, 64);
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    std::string known;
    // A null label table is allowed and lists nothing.
    for (size_t i = 0; labels && labels[i]; ++i)
        known += std::string(i ? ", " : "") + labels[i];
    std::fprintf(stderr, "scene: enum label \"%s\" is none of (%s); the value keeps its default, as does any "
                         "later unknown label of this load\n",
                 shown.c_str(), known.c_str());
}

} // namespace

// Text must match a label exactly, including case, and the first match wins: with {"DIRECTIONAL",
// "SPOT", "POINT", nullptr}, "SPOT" stores 1. Anything but text goes to read_enum_value, which
// does not check the number against the labels.
void enum_property_t::read(entity_t* object, const json_value_t* value) const {
    if (!value)
        return;
    const std::string* text = value->string();
    if (!text) {
        read_enum_value(*value, member(object));
        return;
    }
    // The hint is untyped, so this cast relies on the descriptor having been registered with a
    // null-terminated label array, as add_enum_property does, or with null.
    const label_hint_t labels = static_cast<label_hint_t>(hint);
    for (int32_t i = 0; labels && labels[i]; ++i)
        if (*text == labels[i]) {
            member(object) = i;
            return;
        }
    report_unknown_label(*text, labels);
}

bool read_sphere_array_value(const json_value_t& v, prop_array_t<sphere_t>& out) {
    return read_array(v, out, [](const json_value_t& e, sphere_t& s) {
        const json_object_t* o = e.object();
        const json_value_t* center = o ? o->find(name_hash("center")) : nullptr;
        const json_value_t* radius = o ? o->find(name_hash("radius")) : nullptr;
        // A sphere needs both members. s is an element of read_array's temporary, so a center
        // stored before the radius fails never reaches the caller.
        return center && radius && read_float3_value(*center, s.center) && number(*radius, s.radius);
    });
}

bool read_int_array_value(const json_value_t& v, prop_array_t<int32_t>& out) {
    return read_array(v, out, read_int_value);
}

bool read_int2_array_value(const json_value_t& v, prop_array_t<int2>& out) {
    return read_array(v, out, read_int2_value);
}

bool read_float_array_value(const json_value_t& v, prop_array_t<float>& out) {
    return read_array(v, out, read_float_value);
}

// Follows the all-or-nothing rule of read_array. Texts are stored as written, without the resource
// path treatment.
bool read_stringlist_value(const json_value_t& v, std::vector<std::string>& out) {
    const json_array_t* a = v.array();
    if (!a)
        return false;
    std::vector<std::string> read;
    read.reserve(a->size());
    for (const json_value_t& e : a->elements) {
        const std::string* text = e.string();
        if (!text)
            return false;
        read.push_back(*text);
    }
    out = std::move(read);
    return true;
}

bool read_json_value(const json_value_t& v, json_object_t& out) {
    const json_object_t* o = v.object();
    if (!o)
        return false;
    out.assign(*o);
    return true;
}

// A key the document lacks leaves the member as it is, so defaults or values applied earlier
// survive.
void property_descriptor_t::read_from(entity_t* object, const json_object_t* document) const {
    if (!document)
        return;
    if (const json_value_t* v = document->find(name_hash))
        read(object, v);
}

// Walks from the class itself up through its bases. When two levels register the same name, both
// descriptors read the same document value and the base's runs last, so it decides if both are
// bound to one member.
void apply_properties(entity_metaobject_t* metaobject, entity_t* object, const json_object_t* document) {
    if (!document)
        return;
    for (const entity_metaobject_t* m = metaobject; m; m = m->base)
        for (const auto& d : m->properties)
            d->read_from(object, document);
}
