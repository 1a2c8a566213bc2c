/*
 * Gives scripts read and write access to JSON documents through two small handle types, which the
 * function at the end registers with the script engine. Every method first copies the handle out
 * of its script object and checks that the object it names is still alive. When the target is
 * gone, getters return zero, false or empty results, and setters do nothing. A map hands out
 * mapvalue handles and a mapvalue hands out maps, so a script walks a document by alternating
 * between the two.
 */
#include "App/json_script.h"

#include <bit>
#include <cstring>
#include <string>

#include "App/script_registration.h"
#include "Core/Math/matrix.h"

using namespace AngelScript;

namespace {

// The engine keeps script values at 4-byte alignment, so handles are copied in and out of its
// memory rather than accessed in place.
template <class T>
T load(const void* address) {
    // T must be a type that can be copied as plain bytes, because memcpy runs no copy constructor.
    T value;
    std::memcpy(&value, address, sizeof value);
    return value;
}
template <class T>
void store(void* address, const T& value) {
    std::memcpy(address, &value, sizeof value);
}

// Resolves the handle afresh for each call. The pointer must not be kept past a change to the
// object's member list, which may move the values. Null means a null or outdated handle, so
// callers test it first.
json_value_t* target(asIScriptGeneric* g) { return load<script_mapvalue_t>(g->GetObject()).value(); }
// Returns the handle, not a checked object: callers still have to go through get() and test for
// null.
script_map_t map_of(asIScriptGeneric* g) { return load<script_map_t>(g->GetObject()); }
stringhash hash_arg(asIScriptGeneric* g) { return hash_string(std::string(script_string_arg(g, 0))); }

template <class T>
void result(asIScriptGeneric* g, const T& value) {
    store(g->GetAddressOfReturnLocation(), value);
}

// Elements 0 to n-1 of an array value, each by as_float; missing elements and other kinds read 0.
template <int N>
void get_floats(asIScriptGeneric* g, float* out) {
    const json_value_t* v = target(g);
    const json_array_t* a = v ? v->array() : nullptr;
    // For the array [1, 2], get_f3 gives (1, 2, 0).
    for (int i = 0; i < N; ++i)
        out[i] = a && size_t(i) < a->elements.size() ? a->elements[i].as_float() : 0.0f;
}

// A value that is not an array becomes one of n elements; a shorter array grows to n; a longer one
// keeps its length. Elements 0 to n-1 become the floats.
void set_floats(asIScriptGeneric* g, const float* in, size_t n) {
    json_value_t* v = target(g);
    if (!v)
        return;
    // Fetched only after the null test above. make_array replaces whatever kind of value was
    // there.
    json_array_t* a = v->array();
    if (!a)
        a = &v->make_array();
    // With n = 3, a 2-element array grows to 3, while a 5-element array keeps its elements 3 and 4
    // untouched.
    if (a->elements.size() < n)
        a->elements.resize(n);
    for (size_t i = 0; i < n; ++i)
        a->elements[i].set_float(in[i]);
}

// get_str returns a reference, so its fallback has to outlive the call; a local string would be
// gone before the script reads it.
const std::string empty_string;

// The setters are declared const because they change the document and leave the handle itself as
// it was.
const script_method_t mapvalue_methods[] = {
    {"float3 get_f3() const",
     [](asIScriptGeneric* g) {
         float3 r;
         // Writes through &r.x as a run of three floats, which relies on x, y and z lying next to
         // each other.
         get_floats<3>(g, &r.x);
         result(g, r);
     }},
    {"float4 get_f4() const",
     [](asIScriptGeneric* g) {
         float4 r;
         get_floats<4>(g, &r.x);
         result(g, r);
     }},
    {"float4x4 get_f4x4() const",
     [](asIScriptGeneric* g) {
         // The raw payloads as float bits, without conversion.
         float4x4 r;
         const json_value_t* v = target(g);
         const json_array_t* a = v ? v->array() : nullptr;
         // Fills the matrix row by row, so element 6 lands in m[1][2]. A short array ends the loop
         // early, and the remaining entries keep what the default constructor gave them.
         for (size_t i = 0; a && i < 16 && i < a->elements.size(); ++i)
             r.m[i / 4][i % 4] = std::bit_cast<float>(a->elements[i].payload());
         result(g, r);
     }},
    {"int  get_i() const",
     [](asIScriptGeneric* g) {
         // Hands over the stored payload without converting it, whereas get_f goes through
         // as_float.
         const json_value_t* v = target(g);
         g->SetReturnDWord(v ? v->payload() : 0);
     }},
    {"float get_f() const",
     [](asIScriptGeneric* g) {
         const json_value_t* v = target(g);
         g->SetReturnFloat(v ? v->as_float() : 0.0f);
     }},
    {"bool get_b() const",
     [](asIScriptGeneric* g) {
         const json_value_t* v = target(g);
         g->SetReturnByte(v && v->as_bool());
     }},
    {"const string& get_str() const",
     [](asIScriptGeneric* g) {
         // The script gets a reference to the value's own text, not a copy, so it is good only
         // until that text is replaced.
         const json_value_t* v = target(g);
         const std::string* s = v ? v->string() : nullptr;
         g->SetReturnAddress(const_cast<std::string*>(s ? s : &empty_string));
     }},
    {"void set_f3(const float3& in) const",
     [](asIScriptGeneric* g) { set_floats(g, &static_cast<const float3*>(g->GetArgObject(0))->x, 3); }},
    {"void set_f4(const float4& in) const",
     [](asIScriptGeneric* g) { set_floats(g, &static_cast<const float4*>(g->GetArgObject(0))->x, 4); }},
    {"void set_f4x4(const float4x4& in) const",
     [](asIScriptGeneric* g) { set_floats(g, &static_cast<const float4x4*>(g->GetArgObject(0))->m[0][0], 16); }},
    {"void set_i(int) const",
     [](asIScriptGeneric* g) {
         if (json_value_t* v = target(g))
             v->set_int(int32_t(g->GetArgDWord(0)));
     }},
    {"void set_f(float) const",
     [](asIScriptGeneric* g) {
         if (json_value_t* v = target(g))
             v->set_float(g->GetArgFloat(0));
     }},
    {"void set_b(bool) const",
     [](asIScriptGeneric* g) {
         if (json_value_t* v = target(g))
             v->set_bool(g->GetArgByte(0) != 0);
     }},
    {"void set_str(const string& in) const",
     [](asIScriptGeneric* g) {
         // A copy: the argument may be this value's own text, which the setter frees.
         const std::string text(script_string_arg(g, 0));
         if (json_value_t* v = target(g))
             v->set_string(text);
     }},
    {"map get_obj() const",
     [](asIScriptGeneric* g) {
         // Without an object the result is a null handle, on which further map calls are harmless
         // and find nothing.
         const json_value_t* v = target(g);
         result(g, script_map_t::of(v ? v->object() : nullptr));
     }},
    {"void set_object(const map& in) const",
     [](asIScriptGeneric* g) {
         // Shared, not copied: the value borrows the object and never frees it.
         json_value_t* v = target(g);
         if (v)
             v->borrow_object(load<script_map_t>(g->GetArgObject(0)).get());
     }},
    {"map create_object() const",
     [](asIScriptGeneric* g) {
         json_value_t* v = target(g);
         result(g, script_map_t::of(v ? &v->make_object() : nullptr));
     }},
};

const script_method_t map_methods[] = {
    {"mapvalue get_opIndex(uint) const",
     [](asIScriptGeneric* g) {
         const script_map_t m = map_of(g);
         json_object_t* o = m.get();
         const uint32_t i = g->GetArgDWord(0);
         // The limit applies only to growth. On an empty map, index 3 creates members 0 to 3, and
         // index 65536 gives a null handle. Merely reading through an index grows the map too.
         if (!o || (i >= o->members.size() && i >= script_map_max_members))
             return result(g, script_mapvalue_t{});
         if (i >= o->members.size())
             o->members.resize(size_t(i) + 1);
         result(g, script_mapvalue_t{o, m.serial, i});
     }},
    {"mapvalue at(const string& in) const",
     [](asIScriptGeneric* g) {
         const script_map_t m = map_of(g);
         json_object_t* o = m.get();
         if (!o)
             return result(g, script_mapvalue_t{});
         const stringhash key = hash_arg(g);
         uint32_t i = 0;
         // Linear search that compares hashes, not key text; the first match wins. Without a match
         // i ends at the old size, which is the index the appended member gets. Looking up a
         // missing key therefore adds it; exist_at tests without adding.
         while (i < o->members.size() && !(o->members[i].key == key))
             ++i;
         if (i == o->members.size())
             o->members.push_back({key, {}});
         result(g, script_mapvalue_t{o, m.serial, i});
     }},
    {"bool exist_at(const string& in) const",
     [](asIScriptGeneric* g) {
         const json_object_t* o = map_of(g).get();
         g->SetReturnByte(o && o->find(hash_arg(g)) != nullptr);
     }},
    {"int size() const",
     [](asIScriptGeneric* g) {
         const json_object_t* o = map_of(g).get();
         g->SetReturnDWord(o ? asDWORD(o->members.size()) : 0);
     }},
    {"void erase_at(int) const",
     [](asIScriptGeneric* g) {
         // The last member moves into the slot; member order is not kept.
         json_object_t* o = map_of(g).get();
         // Taken as signed to match the declared int, so that -1 is refused by the range test.
         const int32_t i = int32_t(g->GetArgDWord(0));
         if (!o || i < 0 || size_t(i) >= o->members.size())
             return;
         // Erasing index 1 of A, B, C, D leaves A, D, C. A mapvalue held for index 1 then
         // designates D, and one held for index 3 reads as empty. The test avoids moving the last
         // member onto itself.
         if (size_t(i) + 1 != o->members.size())
             o->members[i] = std::move(o->members.back());
         o->members.pop_back();
     }},
};

} // namespace

// Registers both types before the methods of either, because their declarations name each other:
// get_obj returns a map and at returns a mapvalue. It stops at the first refusal and does not undo
// what was registered before it.
const char* register_json_script_types(asIScriptEngine* e) {
    // POD lets the engine copy and discard handles as plain bytes, which suits them because they
    // own nothing.
    constexpr asDWORD flags = asOBJ_VALUE | asOBJ_POD | asOBJ_APP_CLASS;
    if (e->RegisterObjectType("mapvalue", sizeof(script_mapvalue_t), flags) < 0)
        return "mapvalue";
    if (e->RegisterObjectType("map", sizeof(script_map_t), flags) < 0)
        return "map";
    if (e->RegisterObjectBehaviour("mapvalue", asBEHAVE_CONSTRUCT, "void f()",
                                   asFUNCTION(+[](asIScriptGeneric* g) { store(g->GetObject(), script_mapvalue_t{}); }),
                                   asCALL_GENERIC) < 0)
        return "mapvalue: void f()";
    // Without a constructor a map declared in a script would hold whatever its memory held.
    if (e->RegisterObjectBehaviour("map", asBEHAVE_CONSTRUCT, "void f()",
                                   asFUNCTION(+[](asIScriptGeneric* g) { store(g->GetObject(), script_map_t{}); }),
                                   asCALL_GENERIC) < 0)
        return "map: void f()";
    if (const char* refused = register_script_methods(e, "mapvalue", mapvalue_methods))
        return refused;
    return register_script_methods(e, "map", map_methods);
}
