#pragma once
// A look-up by name kept across calls and frames, as a checked handle: the name, what it found (a
// record's address, a register, an id) and the revision its registry stood at then. A registry moves
// its revision whenever what a name finds may change (a name added, a level released, the registry
// emptied or handed out again), and the next get() after that looks the name up afresh. So a kept
// look-up costs one comparison while nothing changed, never hands out a freed record or a register
// since given to another name, and finds what was loaded after it was bound.
#include <cstdint>

#include "Json/stringhash.h"

template <class Value, Value (*find)(stringhash), uint32_t (*revision)()>
class named_lookup_t {
public:
    named_lookup_t() = default;
    explicit named_lookup_t(stringhash name) { bind(name); }

    void bind(stringhash name) {
        name_ = name;
        bound_ = true;
        value_ = find(name);
        revision_ = revision();
    }
    // Unbound again: get() gives an empty value and looks nothing up.
    void clear() { *this = named_lookup_t(); }

    Value get() const {
        if (bound_ && revision_ != revision()) {
            value_ = find(name_);
            revision_ = revision();
        }
        return value_;
    }
    stringhash name() const { return name_; }
    bool bound() const { return bound_; }

private:
    stringhash name_;
    bool bound_ = false;
    mutable Value value_{};
    mutable uint32_t revision_ = 0;
};
