/*
 * Implements the storage behind the document tree: a value is either a 32-bit word or a pointer to
 * a heap string, object or array that it frees itself. Setters empty the value through release
 * before new content goes in, and copies recurse through the containers. An object can also be
 * borrowed without ownership. For that, a process-wide registry pairs the object's address with a
 * serial, the object's destructor removes the pair, and object() checks it before handing out a
 * borrowed pointer.
 */
#include "Json/json_value.h"

#include <bit>
#include <mutex>
#include <unordered_map>

namespace {

// The objects that carry a serial. Kept for the whole process (never destroyed), so that objects
// freed during static destruction still find it.
struct serial_registry_t {
    // Guards the map and the counter, and also the assignment of an object's serial in
    // json_object_serial.
    std::mutex mutex;
    std::unordered_map<const json_object_t*, uint32_t> live;
    uint32_t last = 0;
};

serial_registry_t& serial_registry() {
    static serial_registry_t* registry = new serial_registry_t;
    return *registry;
}

} // namespace

uint32_t json_object_serial(json_object_t* object) {
    if (!object)
        return 0;
    serial_registry_t& r = serial_registry();
    std::lock_guard lock(r.mutex);
    if (object->serial == 0) {
        // Serial 0 means "not registered", so the counter steps over it when it wraps: after
        // 0xffffffff comes 1.
        if (++r.last == 0)
            ++r.last;
        object->serial = r.last;
        r.live[object] = object->serial;
    }
    return object->serial;
}

// The pointer is used only as a map key and is not dereferenced, so it may point to freed memory.
// A newer object at the same address is told apart by its different serial.
bool json_object_alive(const json_object_t* object, uint32_t serial) {
    if (!object || serial == 0)
        return false;
    serial_registry_t& r = serial_registry();
    std::lock_guard lock(r.mutex);
    auto it = r.live.find(object);
    return it != r.live.end() && it->second == serial;
}

json_object_t::~json_object_t() {
    // An object that was never given a serial is not in the registry, so it is freed without
    // taking the lock.
    if (serial == 0)
        return;
    serial_registry_t& r = serial_registry();
    // The lock ends with this body, before the members are destroyed. That order matters: a nested
    // object with a serial locks the same mutex in its own destructor, and a std::mutex cannot be
    // locked twice by one thread.
    std::lock_guard lock(r.mutex);
    r.live.erase(this);
}

json_object_t* json_value_t::live_borrowed_object() const {
    auto* o = static_cast<json_object_t*>(owned_);
    return json_object_alive(o, borrowed_serial_) ? o : nullptr;
}

json_value_t& json_value_t::operator=(const json_value_t& other) {
    if (this != &other)
        assign(other);
    return *this;
}

json_value_t& json_value_t::operator=(json_value_t&& other) noexcept {
    // Without this test a self-move would release the very content it is about to take.
    if (this != &other) {
        release();
        take(other);
    }
    return *this;
}

// Hands over the pointer without copying what it points to. The source must be reset to none, or
// its destructor would free the same content again. This value must own nothing on entry, because
// its fields are simply overwritten.
void json_value_t::take(json_value_t& other) noexcept {
    payload_ = other.payload_;
    kind_ = other.kind_;
    owned_ = other.owned_;
    borrowed_ = other.borrowed_;
    borrowed_serial_ = other.borrowed_serial_;
    other.payload_ = 0;
    other.kind_ = json_kind_none;
    other.owned_ = nullptr;
    other.borrowed_ = false;
    other.borrowed_serial_ = 0;
}

float json_value_t::as_float() const {
    // An int 3 gives 3.0 and a hash 0xffffffff gives -1.0; strings and containers have payload 0
    // and give 0.0.
    return kind_ == json_kind_float ? std::bit_cast<float>(payload_) : float(int32_t(payload_));
}

void json_value_t::as_float2(float& x, float& y) const {
    x = y = 0.0f;
    const json_array_t* a = array();
    if (!a)
        return;
    if (a->elements.size() > 0)
        x = a->elements[0].as_float();
    if (a->elements.size() > 1)
        y = a->elements[1].as_float();
}

const char* json_value_t::c_str() const {
    const std::string* s = string();
    return s ? s->c_str() : "";
}

void json_value_t::set_float(float v) {
    // Has to come first here and in the other setters, since release also resets the kind and the
    // payload.
    release();
    kind_ = json_kind_float;
    payload_ = std::bit_cast<uint32_t>(v);
}

void json_value_t::set_int(int32_t v) {
    release();
    kind_ = json_kind_int;
    payload_ = uint32_t(v);
}

void json_value_t::set_hash(uint32_t v) {
    release();
    kind_ = json_kind_hash;
    payload_ = v;
}

void json_value_t::set_bool(bool v) {
    release();
    kind_ = json_kind_bool;
    payload_ = v ? 1u : 0u;
}

void json_value_t::set_null() {
    release();
    kind_ = json_kind_null;
}

void json_value_t::set_string(std::string_view text) {
    auto* s = new std::string(text); // first: the text may be this value's own
    release();
    owned_ = s;
    kind_ = json_kind_string;
}

// The reference stays valid until this value is released or set again; whatever the value held
// before is already gone.
json_object_t& json_value_t::make_object() {
    release();
    auto* o = new json_object_t;
    owned_ = o;
    kind_ = json_kind_object;
    return *o;
}

json_array_t& json_value_t::make_array() {
    release();
    auto* a = new json_array_t;
    owned_ = a;
    kind_ = json_kind_array;
    return *a;
}

bool json_value_t::owns(const json_object_t* object) const {
    // Borrowed content is neither matched nor searched, so the walk stays within the owned tree
    // and cannot loop through a borrowed cycle. It also lets a value borrow again the object it
    // already borrows.
    if (borrowed_)
        return false;
    if (const json_object_t* o = this->object()) {
        if (o == object)
            return true;
        for (const json_member_t& m : o->members)
            if (m.value.owns(object))
                return true;
    } else if (const json_array_t* a = array()) {
        for (const json_value_t& e : a->elements)
            if (e.owns(object))
                return true;
    }
    return false;
}

bool json_value_t::borrow_object(json_object_t* object) {
    // The ownership test walks the whole tree under this value, so the cost of borrowing grows
    // with the content being replaced.
    if (!object || owns(object))
        return false;
    const uint32_t serial = json_object_serial(object);
    release();
    owned_ = object;
    kind_ = json_kind_object;
    borrowed_ = true;
    borrowed_serial_ = serial;
    return true;
}

void json_value_t::assign(const json_value_t& source) {
    if (this == &source)
        return;
    if (source.borrowed_) {
        // A copy shares the borrowed object; one that is gone leaves nothing to share.
        if (json_object_t* o = source.object())
            borrow_object(o);
        else
            release();
        return;
    }
    switch (source.kind_) {
    case json_kind_string:
        set_string(*source.string());
        break;
    case json_kind_object: {
        // Copy first: the source may live inside what this value owns.
        auto* o = new json_object_t;
        // Copying the members runs the copy constructor of json_value_t, which calls assign again,
        // and so on down the tree. Borrowed values met on the way stay shared. The new object
        // starts with serial 0, so handles to the source do not name the copy.
        o->assign(*source.object());
        release();
        owned_ = o;
        kind_ = json_kind_object;
        break;
    }
    case json_kind_array: {
        auto* a = new json_array_t;
        a->assign(*source.array());
        release();
        owned_ = a;
        kind_ = json_kind_array;
        break;
    }
    default:
        release();
        kind_ = source.kind_;
        payload_ = source.payload_;
        break;
    }
}

void json_value_t::release() {
    // A borrowed value is treated as none, so nothing is deleted and the object stays with its
    // owner. The casts below are needed because owned_ is a void pointer, and deleting through the
    // real type runs the destructor that frees nested content.
    switch (borrowed_ ? json_kind_none : kind_) {
    case json_kind_string:
        delete static_cast<std::string*>(owned_);
        break;
    case json_kind_object:
        delete static_cast<json_object_t*>(owned_);
        break;
    case json_kind_array:
        delete static_cast<json_array_t*>(owned_);
        break;
    default:
        break;
    }
    owned_ = nullptr;
    borrowed_ = false;
    borrowed_serial_ = 0;
    payload_ = 0;
    kind_ = json_kind_none;
}

bool json_value_t::operator==(const json_value_t& other) const {
    if (kind_ != other.kind_)
        return false;
    switch (kind_) {
    case json_kind_string:
        return *string() == *other.string();
    case json_kind_object: {
        // The same object is equal to itself; this also ends the walk through a borrowed cycle.
        const json_object_t *a = object(), *b = other.object();
        // Two borrowed objects that are both gone compare equal, as both read null; one gone and
        // one alive do not.
        return a == b || (a && b && *a == *b);
    }
    case json_kind_array:
        return *array() == *other.array();
    default:
        // Comparing bits makes 0.0 and -0.0 differ, while a NaN equals another with the same bits.
        return payload_ == other.payload_;
    }
}

const json_value_t* json_object_t::find(stringhash key) const {
    for (const json_member_t& m : members)
        if (m.key == key)
            return &m.value;
    return nullptr;
}

json_value_t* json_object_t::find(stringhash key) {
    for (json_member_t& m : members)
        if (m.key == key)
            return &m.value;
    return nullptr;
}

json_value_t& json_object_t::get_or_add(stringhash key) {
    if (json_value_t* v = find(key))
        return *v;
    // Appending may reallocate the vector, which invalidates pointers and references obtained
    // earlier from find or get_or_add.
    members.push_back({key, {}});
    return members.back().value;
}

void json_object_t::assign(const json_object_t& source) {
    if (this == &source)
        return;
    // The source may be nested inside one of this object's own members, so it is copied in full
    // before the old members are freed. The serial is left alone: values that borrow this object
    // stay valid and see the new members.
    std::vector<json_member_t> copy(source.members);
    members = std::move(copy);
}

void json_array_t::assign(const json_array_t& source) {
    if (this == &source)
        return;
    // Copied before the old elements go, for the same reason as in json_object_t::assign: the
    // source may sit inside one of them.
    std::vector<json_value_t> copy(source.elements);
    elements = std::move(copy);
}
