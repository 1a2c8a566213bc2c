#pragma once
// The reflected property types: their type ids, reading and copying rules, and the functions that
// register a member of an entity class with its factory. Members are reached through member
// pointers of their class, so any entity class may hold them. The kinds of types that belong to a
// higher folder (a model, a path's spline) are declared beside those types, on this descriptor.
//
//     KD_ENTITY_FACTORY(light_t, entity_t, "Icons\\light.png") {
//         add_color4f_property(this, "color", &light_t::color);
//         add_enum_property(this, "light_type", &light_t::light_type, light_type_labels);
//     }
#include <cstdint>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "Core/Math/matrix.h"
#include "Core/Math/sphere.h"
#include "Core/entity.h"
#include "Core/entity_metaobject.h"
#include "Core/property_descriptor.h"
#include "Json/json_value.h"

enum property_type_id : uint32_t {
    property_int = 0,
    property_float = 1,
    property_angle = 2,
    property_int2 = 3,
    property_float2 = 4,
    property_float3 = 5,
    property_float4 = 6,
    property_float4x4 = 7,
    property_string = 8,
    property_stringhash = 9,
    property_bool = 11,
    property_color4f = 12,
    property_mesh = 13, // Render/model_property.h
    property_enum = 17,
    property_natural_spline = 18, // Game/World/CameraTriggers/natural_spline_property.h
    property_sphere_array = 20,
    property_array = 21,
    property_stringlist = 23,
    property_json = 24,
};

// Editor hints. Only tools read them; a string or stringhash property with any hint holds a resource path.
struct range_hint_t {
    float minimum, maximum;
    uint32_t steps;
};
struct file_hint_t {
    const char* filter;
    const char* folder;
};
// Enum labels: a null-terminated array of texts, e.g. {"DIRECTIONAL", "SPOT", "POINT", nullptr}.
using label_hint_t = const char* const*;

// The container of array properties.
template <class T>
using prop_array_t = std::vector<T>;

// Reading rules, one per type. Each returns false and leaves the target unchanged when the value is of
// the wrong kind or too short for the type.
bool read_int_value(const json_value_t& v, int32_t& out);
bool read_float_value(const json_value_t& v, float& out);
bool read_angle_value(const json_value_t& v, float& out);
bool read_int2_value(const json_value_t& v, int2& out);
bool read_float2_value(const json_value_t& v, float2& out);
bool read_float3_value(const json_value_t& v, float3& out);
bool read_float4_value(const json_value_t& v, float4& out);
bool read_float4x4_value(const json_value_t& v, float4x4& out);
bool read_string_value(const json_value_t& v, std::string& out, bool resource_path);
bool read_stringhash_value(const json_value_t& v, stringhash& out, bool resource_path);
bool read_bool_value(const json_value_t& v, uint8_t& out);
bool read_enum_value(const json_value_t& v, int32_t& out);
bool read_sphere_array_value(const json_value_t& v, prop_array_t<sphere_t>& out);
bool read_int_array_value(const json_value_t& v, prop_array_t<int32_t>& out);
bool read_int2_array_value(const json_value_t& v, prop_array_t<int2>& out);
bool read_float_array_value(const json_value_t& v, prop_array_t<float>& out);
bool read_stringlist_value(const json_value_t& v, std::vector<std::string>& out);
bool read_json_value(const json_value_t& v, json_object_t& out);

// The matrix of the float4x4 rule: Scale(s) x RotationZ(z) x RotationX(-x) x RotationY(y) x Translation(p),
// with the angles in degrees.
float4x4 matrix_from_position_rotation_scale(const float3& position, const float3& degrees, const float3& scale);

// Applies a document object to an entity: the descriptors of its class first, then those of each base.
void apply_properties(entity_metaobject_t* metaobject, entity_t* object, const json_object_t* document);

// ---- descriptors

// A descriptor whose member has type T.
template <class T>
class member_property_t : public property_descriptor_t {
public:
    using property_descriptor_t::property_descriptor_t;
    virtual T& member(entity_t* e) const = 0;
    const T& member(const entity_t* e) const { return member(const_cast<entity_t*>(e)); }

    void copy(entity_t* destination, const entity_t* source) const override {
        if (destination != source)
            copy_member(member(destination), member(source));
    }

protected:
    virtual void copy_member(T& to, const T& from) const { to = from; }
};

// Types whose rule needs nothing but the value.
template <class T, bool (*Read)(const json_value_t&, T&)>
class rule_property_t : public member_property_t<T> {
public:
    using member_property_t<T>::member_property_t;
    void read(entity_t* object, const json_value_t* value) const override {
        if (value)
            Read(*value, this->member(object));
    }
};

using int_property_t = rule_property_t<int32_t, read_int_value>;
using float_property_t = rule_property_t<float, read_float_value>;
using angle_property_t = rule_property_t<float, read_angle_value>;
using int2_property_t = rule_property_t<int2, read_int2_value>;
using float2_property_t = rule_property_t<float2, read_float2_value>;
using float3_property_t = rule_property_t<float3, read_float3_value>;
using float4_property_t = rule_property_t<float4, read_float4_value>;
using float4x4_property_t = rule_property_t<float4x4, read_float4x4_value>;
using bool_property_t = rule_property_t<uint8_t, read_bool_value>;
using color4f_property_t = rule_property_t<color4f, read_float4_value>;
using sphere_array_property_t = rule_property_t<prop_array_t<sphere_t>, read_sphere_array_value>;
using int_array_property_t = rule_property_t<prop_array_t<int32_t>, read_int_array_value>;
using int2_array_property_t = rule_property_t<prop_array_t<int2>, read_int2_array_value>;
using float_array_property_t = rule_property_t<prop_array_t<float>, read_float_array_value>;
using stringlist_property_t = rule_property_t<std::vector<std::string>, read_stringlist_value>;

class string_property_t : public member_property_t<std::string> {
public:
    using member_property_t::member_property_t;
    void read(entity_t* object, const json_value_t* value) const override {
        if (value)
            read_string_value(*value, member(object), hint != nullptr);
    }
};

class stringhash_property_t : public member_property_t<stringhash> {
public:
    using member_property_t::member_property_t;
    void read(entity_t* object, const json_value_t* value) const override {
        if (value)
            read_stringhash_value(*value, member(object), hint != nullptr);
    }
};

// An enum member takes a number by the enum rule, or one of its labels (the hint) as the label's index.
// A text that is none of its labels leaves the member as it is, with one line on stderr for the first
// such text of a load.
class enum_property_t : public member_property_t<int32_t> {
public:
    using member_property_t::member_property_t;
    void read(entity_t* object, const json_value_t* value) const override;
};

// A one-byte member read by the int rule: only its low byte is stored, so the bytes beside it keep
// their values whatever number the document gives.
class byte_property_t : public member_property_t<int8_t> {
public:
    using member_property_t::member_property_t;
    void read(entity_t* object, const json_value_t* value) const override {
        int32_t v;
        if (value && read_int_value(*value, v))
            member(object) = int8_t(uint8_t(uint32_t(v) & 0xFFu));
    }
};

class json_property_t : public rule_property_t<json_object_t, read_json_value> {
public:
    using rule_property_t::rule_property_t;

protected:
    void copy_member(json_object_t& to, const json_object_t& from) const override { to.assign(from); }
};

// Binds a descriptor class to the member of entity class X.
template <class Descriptor, class X, class T>
class bound_property_t final : public Descriptor {
public:
    bound_property_t(const char* name, uint32_t type_id, const void* hint, T X::*m)
        : Descriptor(stringhash(name), type_id, hint), m_(m) {}
    T& member(entity_t* e) const override { return static_cast<X*>(e)->*m_; }
    using Descriptor::member;

private:
    T X::*m_;
};

template <class Descriptor, class X, class T>
void add_bound_property(entity_metaobject_t* meta, const char* name, uint32_t type_id, T X::*m, const void* hint) {
    static_assert(std::is_base_of_v<entity_t, X>);
    meta->add_property(new bound_property_t<Descriptor, X, T>(name, type_id, hint, m));
}

// ---- registration, one function per type

template <class X>
void add_int_property(entity_metaobject_t* m, const char* name, int32_t X::*member, const range_hint_t* hint = nullptr) {
    add_bound_property<int_property_t>(m, name, property_int, member, hint);
}
template <class X>
void add_float_property(entity_metaobject_t* m, const char* name, float X::*member, const range_hint_t* hint = nullptr) {
    add_bound_property<float_property_t>(m, name, property_float, member, hint);
}
template <class X>
void add_angle_property(entity_metaobject_t* m, const char* name, float X::*member, const range_hint_t* hint = nullptr) {
    add_bound_property<angle_property_t>(m, name, property_angle, member, hint);
}
template <class X>
void add_int2_property(entity_metaobject_t* m, const char* name, int2 X::*member) {
    add_bound_property<int2_property_t>(m, name, property_int2, member, nullptr);
}
template <class X>
void add_float2_property(entity_metaobject_t* m, const char* name, float2 X::*member) {
    add_bound_property<float2_property_t>(m, name, property_float2, member, nullptr);
}
template <class X>
void add_float3_property(entity_metaobject_t* m, const char* name, float3 X::*member) {
    add_bound_property<float3_property_t>(m, name, property_float3, member, nullptr);
}
template <class X>
void add_float4_property(entity_metaobject_t* m, const char* name, float4 X::*member) {
    add_bound_property<float4_property_t>(m, name, property_float4, member, nullptr);
}
template <class X>
void add_float4x4_property(entity_metaobject_t* m, const char* name, float4x4 X::*member) {
    add_bound_property<float4x4_property_t>(m, name, property_float4x4, member, nullptr);
}
template <class X>
void add_string_property(entity_metaobject_t* m, const char* name, std::string X::*member, const file_hint_t* hint = nullptr) {
    add_bound_property<string_property_t>(m, name, property_string, member, hint);
}
template <class X>
void add_stringhash_property(entity_metaobject_t* m, const char* name, stringhash X::*member,
                             const file_hint_t* hint = nullptr) {
    add_bound_property<stringhash_property_t>(m, name, property_stringhash, member, hint);
}
template <class X>
void add_bool_property(entity_metaobject_t* m, const char* name, uint8_t X::*member) {
    add_bound_property<bool_property_t>(m, name, property_bool, member, nullptr);
}
// color4f is a float4; the type id tells tools to show a colour.
template <class X>
void add_color4f_property(entity_metaobject_t* m, const char* name, color4f X::*member) {
    add_bound_property<color4f_property_t>(m, name, property_color4f, member, nullptr);
}
template <class X>
void add_enum_property(entity_metaobject_t* m, const char* name, int32_t X::*member, label_hint_t labels = nullptr) {
    add_bound_property<enum_property_t>(m, name, property_enum, member, labels);
}
template <class X>
void add_sphere_array_property(entity_metaobject_t* m, const char* name, prop_array_t<sphere_t> X::*member) {
    add_bound_property<sphere_array_property_t>(m, name, property_sphere_array, member, nullptr);
}
template <class X>
void add_array_property(entity_metaobject_t* m, const char* name, prop_array_t<int32_t> X::*member) {
    add_bound_property<int_array_property_t>(m, name, property_array, member, nullptr);
}
template <class X>
void add_array_property(entity_metaobject_t* m, const char* name, prop_array_t<int2> X::*member) {
    add_bound_property<int2_array_property_t>(m, name, property_array, member, nullptr);
}
template <class X>
void add_array_property(entity_metaobject_t* m, const char* name, prop_array_t<float> X::*member) {
    add_bound_property<float_array_property_t>(m, name, property_array, member, nullptr);
}
template <class X>
void add_stringlist_property(entity_metaobject_t* m, const char* name, std::vector<std::string> X::*member) {
    add_bound_property<stringlist_property_t>(m, name, property_stringlist, member, nullptr);
}
template <class X>
void add_json_property(entity_metaobject_t* m, const char* name, json_object_t X::*member) {
    add_bound_property<json_property_t>(m, name, property_json, member, nullptr);
}
template <class X>
void add_byte_property(entity_metaobject_t* m, const char* name, int8_t X::*member,
                       const range_hint_t* hint = nullptr) {
    add_bound_property<byte_property_t>(m, name, property_int, member, hint);
}

// A field of a record member, reached from the entity of class X through a path of member pointers;
// the document names it with one dotted key, hashed whole ("particle_desc.spawn_freq",
// "kipotyogo_primary_speed.easy.min"). A pointer of the path may name a member of a base of the
// record it is applied to.
template <class Descriptor, class X, class... Path>
class record_property_t final : public Descriptor {
public:
    record_property_t(const char* name, uint32_t type_id, const void* hint, Path... path)
        : Descriptor(stringhash(name), type_id, hint), path_(path...) {
        static_assert(std::is_base_of_v<entity_t, X> && sizeof...(Path) > 0);
    }
    using value_type = std::remove_reference_t<decltype(std::declval<const Descriptor&>().member(
        std::declval<entity_t*>()))>;

    value_type& member(entity_t* e) const override {
        return std::apply([e](auto... p) -> value_type& { return (static_cast<X&>(*e) .* ... .* p); }, path_);
    }
    using Descriptor::member;

private:
    std::tuple<Path...> path_;
};

// "record.field": a field of the record member `record` of X.
template <class Descriptor, class X, class R, class F, class T>
void add_record_property(entity_metaobject_t* meta, const char* name, uint32_t type_id, R X::*record, T F::*field,
                         const void* hint = nullptr) {
    meta->add_property(new record_property_t<Descriptor, X, R X::*, T F::*>(name, type_id, hint, record, field));
}
