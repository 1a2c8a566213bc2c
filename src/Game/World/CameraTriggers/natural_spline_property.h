#pragma once
// The spline property kind: a path's keys read from a document object.
//
//     add_natural_spline_property(this, "spline", &path_t::spline);
#include "Core/property_types.h"
#include "Game/World/CameraTriggers/natural_spline.h"

// At most this many keys are read; the rest are ignored.
constexpr size_t natural_spline_max_keys = 1024;

// {"keys": [{"pos": [x, y, z], "time": t, "rot": [...], "yaw": ., "pitch": ., "roll": .}, ...], "closed": b}.
// A key without "pos" or "time", or with a member too short or of the wrong kind, leaves the spline as it was.
bool read_natural_spline_value(const json_value_t& v, natural_spline_t& out);

// The copy rebuilds the destination from the source's keys, so its curve is solved again.
class natural_spline_t_property_t : public rule_property_t<natural_spline_t, read_natural_spline_value> {
public:
    using rule_property_t::rule_property_t;

protected:
    void copy_member(natural_spline_t& to, const natural_spline_t& from) const override {
        to = natural_spline_t();
        to.set_keys(from.count(), from.positions().data(), from.rotations().data(), from.times().data(), from.closed());
    }
};

template <class X>
void add_natural_spline_property(entity_metaobject_t* m, const char* name, natural_spline_t X::*member) {
    add_bound_property<natural_spline_t_property_t>(m, name, property_natural_spline, member, nullptr);
}
