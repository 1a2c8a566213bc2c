#pragma once
// Data documents: a tree of values whose object members are keyed by the name hash of their key text.
// A value owns its string, object or array; copies are deep.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Json/stringhash.h"

struct json_object_t;
struct json_array_t;

enum json_kind_t : int32_t {
    json_kind_float = 0,
    json_kind_string = 1,
    json_kind_hash = 2, // a name hash or another unsigned 32-bit word
    json_kind_bool = 3,
    json_kind_null = 4,
    json_kind_int = 5,
    json_kind_object = 6,
    json_kind_array = 7,
    json_kind_none = 8, // created empty and never set
};

struct json_value_t {
    json_value_t() = default;
    json_value_t(const json_value_t& other) { assign(other); }
    json_value_t(json_value_t&& other) noexcept { take(other); }
    json_value_t& operator=(const json_value_t& other);
    json_value_t& operator=(json_value_t&& other) noexcept;
    ~json_value_t() { release(); }

    json_kind_t kind() const { return kind_; }
    // The 32-bit word of a float, hash, bool or int; 0 for the owning kinds, null and none.
    uint32_t payload() const { return payload_; }

    // A float as it is; any other kind converts its payload as a signed integer.
    float as_float() const;
    // Elements 0 and 1 of an array, each by as_float; a missing element reads 0.
    void as_float2(float& x, float& y) const;
    int32_t as_int() const { return int32_t(payload_); }
    uint32_t as_uint() const { return payload_; }
    bool as_bool() const { return (payload_ & 0xFFu) != 0; }

    // The owned container or text, or null when the value is of another kind.
    const std::string* string() const { return kind_ == json_kind_string ? static_cast<const std::string*>(owned_) : nullptr; }
    // A borrowed object that its owner has freed since reads as null.
    json_object_t* object() const {
        if (kind_ != json_kind_object)
            return nullptr;
        return borrowed_ ? live_borrowed_object() : static_cast<json_object_t*>(owned_);
    }
    json_array_t* array() const { return kind_ == json_kind_array ? static_cast<json_array_t*>(owned_) : nullptr; }
    // The text of a string value; empty for any other kind.
    const char* c_str() const;

    // Setters release what the value owned before, so nothing is leaked or shared.
    void set_float(float v);
    void set_int(int32_t v);
    void set_hash(uint32_t v);
    void set_bool(bool v);
    void set_null();
    void set_string(std::string_view text);
    json_object_t& make_object();
    json_array_t& make_array();
    // Holds an object that another value owns: kind object, never freed through this value, and
    // copies of this value share it too. Once the owner frees the object, object() reads null.
    // Refused (false, nothing changes) for null and when the object lies inside what this value owns, since
    // releasing that content would free it.
    bool borrow_object(json_object_t* object);
    bool borrowed() const { return borrowed_; }

    // Deep copy of another value (this value's previous content is released first).
    void assign(const json_value_t& source);
    // Frees what the value owns; the value becomes none.
    void release();

    // Same kind and same content; floats compare by their bits.
    bool operator==(const json_value_t& other) const;

private:
    void take(json_value_t& other) noexcept;
    json_object_t* live_borrowed_object() const;
    // True when the object is this value's own or lies anywhere inside what it owns.
    bool owns(const json_object_t* object) const;

    uint32_t payload_ = 0;
    json_kind_t kind_ = json_kind_none;
    void* owned_ = nullptr; // std::string, json_object_t or json_array_t by kind
    bool borrowed_ = false; // owned_ is an object that another value owns
    uint32_t borrowed_serial_ = 0; // the borrowed object's serial, to tell it from a later one at its address
};

struct json_member_t {
    stringhash key;
    json_value_t value;

    bool operator==(const json_member_t&) const = default;
};

// Members in document order, duplicates kept; lookups are linear and the first match wins.
struct json_object_t {
    std::vector<json_member_t> members;

    json_object_t() = default;
    // Copies and moves take the members only: the serial names this object, not its content.
    json_object_t(const json_object_t& other) : members(other.members) {}
    json_object_t(json_object_t&& other) noexcept : members(std::move(other.members)) {}
    json_object_t& operator=(const json_object_t& other) {
        assign(other);
        return *this;
    }
    json_object_t& operator=(json_object_t&& other) noexcept {
        members = std::move(other.members);
        return *this;
    }
    ~json_object_t();

    const json_value_t* find(stringhash key) const;
    json_value_t* find(stringhash key);
    // The first member with the key; a member of kind none is appended when there is none.
    json_value_t& get_or_add(stringhash key);
    // Replaces every member by a deep copy of the source's.
    void assign(const json_object_t& source);
    size_t size() const { return members.size(); }

    bool operator==(const json_object_t& other) const { return members == other.members; }

    // Nonzero once a script handle or a borrowing value has named this object.
    uint32_t serial = 0;
};

// Script handles and borrowing values name an object by its address and serial, so an object that
// has been freed since is recognised as gone instead of being read. The serial of an object, given
// one at the first call (0 for null); and whether an object with that address and serial is alive.
uint32_t json_object_serial(json_object_t* object);
bool json_object_alive(const json_object_t* object, uint32_t serial);

struct json_array_t {
    std::vector<json_value_t> elements;

    void assign(const json_array_t& source);
    size_t size() const { return elements.size(); }

    bool operator==(const json_array_t&) const = default;
};

// The parameter list of an entity message is a document object under a second name.
using message_params_t = json_object_t;

// Containers nested deeper than this are refused by every reader and writer.
constexpr int json_max_depth = 256;
