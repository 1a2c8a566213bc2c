/*
 * Checks properties whose dotted key names a field nested inside an entity's plain structs. The
 * factory registers each key with a chain of member pointers; apply parses JSON text and hands it
 * to apply_properties, which writes the matching fields. The tests then look at the written
 * fields, at their neighbours, which must keep their defaults, and at a clone.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Core/property_types.h"
#include "Json/json_text.h"

namespace {

struct range_t {
    float min = 1, max = 2;
};
struct base_buttons_t {
    int32_t fire = -1;
};
struct pad_buttons_t : base_buttons_t {
    uint8_t dpad = 1;
};
struct tables_t {
    range_t easy, hard;
    pad_buttons_t pad;
    prop_array_t<int32_t> limits{1000, 2000};
    float speed = 3;
};

class records_t : public entity_t {
    KD_ENTITY_CLASS(records_t)
public:
    tables_t tables;
    int8_t first = 7, second = 9; // neighbouring bytes
};

// Registers one key whose value is reached by following path from the entity, one member pointer
// per step. The property is allocated here and handed to the metaobject; nothing here deletes it.
// Path is deduced from the arguments, so a key can nest to whatever depth is needed.
template <class Descriptor, class... Path>
void add_path(entity_metaobject_t* m, const char* name, uint32_t type, Path... path) {
    m->add_property(new record_property_t<Descriptor, records_t, Path...>(name, type, nullptr, path...));
}

KD_ENTITY_FACTORY(records_t, entity_t, nullptr) {
    constexpr auto t = &records_t::tables;
    add_path<float_property_t>(this, "tables.easy.min", property_float, t, &tables_t::easy, &range_t::min);
    add_path<float_property_t>(this, "tables.hard.max", property_float, t, &tables_t::hard, &range_t::max);
    // fire is declared in the base, so this expression has the type int32_t base_buttons_t::*, not
    // a pointer to a member of pad_buttons_t. The path must accept that mix.
    add_path<int_property_t>(this, "tables.pad.fire", property_int, t, &tables_t::pad, &pad_buttons_t::fire);
    add_path<bool_property_t>(this, "tables.pad.dpad", property_bool, t, &tables_t::pad, &pad_buttons_t::dpad);
    add_record_property<int_array_property_t>(this, "tables.limits", property_array, t, &tables_t::limits);
    add_record_property<float_property_t>(this, "tables.speed", property_float, t, &tables_t::speed);
    // second lies after first in the class but is registered before it. A write to first that is
    // wider than one byte would spill into second, and a later write to second would hide that.
    add_byte_property(this, "second", &records_t::second);
    add_byte_property(this, "first", &records_t::first);
}

// A failed assertion leaves only this helper, not the calling test, whose checks then run on an
// unchanged record.
void apply(records_t& r, const std::string& text) {
    auto doc = json_parse_text(text);
    ASSERT_TRUE(doc) << text;
    apply_properties(records_t::get_factory(), &r, doc.get());
}

} // namespace

TEST(RecordProperty, DottedKeysReachNestedFieldsAndLeaveTheOthers) {
    records_t r;
    // The last three keys are only parts of registered names. Keys match as a whole, so none of
    // them may touch a field. The empty list replaces the default of two limits.
    apply(r, R"({"tables.easy.min": 5.5, "tables.pad.fire": 12, "tables.pad.dpad": false, "tables.limits": [],
                 "tables.speed": 4, "tables": 1, "easy.min": 9, "tables.easy": 9})");
    EXPECT_EQ(r.tables.easy.min, 5.5f);
    EXPECT_EQ(r.tables.easy.max, 2.0f);
    EXPECT_EQ(r.tables.hard.min, 1.0f);
    EXPECT_EQ(r.tables.hard.max, 2.0f);
    EXPECT_EQ(r.tables.pad.fire, 12); // a field of the record's base
    EXPECT_EQ(r.tables.pad.dpad, 0);
    EXPECT_TRUE(r.tables.limits.empty());
    EXPECT_EQ(r.tables.speed, 4.0f);

    // A value of the wrong kind leaves the field.
    apply(r, R"({"tables.hard.max": "x", "tables.limits": 3})");
    EXPECT_EQ(r.tables.hard.max, 2.0f);
    EXPECT_TRUE(r.tables.limits.empty());
}

TEST(RecordProperty, ClonesCopyTheFields) {
    records_t r;
    apply(r, R"({"tables.hard.max": 8, "tables.limits": [1, 2, 3], "first": 1})");
    // The clone belongs to the caller. Its values differ from the defaults except for second, so a
    // clone that merely built a new object would fail.
    std::unique_ptr<entity_t> copy(r.clone());
    const auto& c = static_cast<const records_t&>(*copy);
    EXPECT_EQ(c.tables.hard.max, 8.0f);
    EXPECT_EQ(c.tables.limits, (prop_array_t<int32_t>{1, 2, 3}));
    EXPECT_EQ(c.first, 1);
    EXPECT_EQ(c.second, 9);
}

TEST(ByteProperty, WritesOnlyItsOwnByte) {
    const struct {
        const char* document;
        int8_t first, second;
    } rows[] = {
        {R"({"first": 2})", 2, 9},
        {R"({"first": 2, "second": 3})", 2, 3},
        {R"({"second": 3, "first": 2})", 2, 3},      // the document's order does not matter
        {R"({"first": 258})", 2, 9},                 // the low byte of a larger number
        {R"({"first": -1})", -1, 9},
        {R"({"first": 3.9})", 3, 9},                 // truncated
        {R"({"first": "x", "second": [1]})", 7, 9},  // wrong kinds leave both
    };
    for (const auto& row : rows) {
        // A fresh record for each row, so a field that is not written shows its default, 7 or 9.
        // For 258, which is 0x102, the low byte is 2.
        records_t r;
        apply(r, row.document);
        EXPECT_EQ(r.first, row.first) << row.document;
        EXPECT_EQ(r.second, row.second) << row.document;
    }
}
