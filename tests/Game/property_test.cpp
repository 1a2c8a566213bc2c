/*
 * Loads JSON values into entities through their property tables and checks what each property type
 * accepts, converts or refuses, and what a clone carries over. The factory of props_t binds a JSON
 * name to each reflected member, apply_properties writes the members a document names, and
 * describe turns one member back into text so that table rows can compare strings. Each table row
 * works on a new props_t, so no value leaks from one row into the next. The later tests cover the
 * limits and order of loading, post-load, and copying along the class chain.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Core/property_types.h"
#include "Core/scene_loader.h"
#include "Core/utility.h"
#include "Game/World/CameraTriggers/natural_spline_property.h"
#include "Json/json_text.h"
#include "Render/model_property.h"

namespace {

// A property with this hint normalizes its text before storing or hashing it: lower case, forward
// slashes, no extension. "Textures\Sky\Blue.DDS" is kept as "textures/sky/blue", while a property
// without the hint keeps the spelling it was given.
const file_hint_t texture_files{"texture files(*.dds)|*.dds", "textures"};
// A label's index is the value it loads as, so "ON" gives 1. The null marks the end and is not a
// label itself: the message for an unknown label lists only OFF and ON.
const char* const labels[] = {"OFF", "ON", nullptr};

// One member of every property type, with defaults that no row writes.
class props_t : public entity_t {
    KD_ENTITY_CLASS(props_t)
public:
    props_t() { mesh.model = stringhash(42u); } // so that clearing shows
    int32_t i = 42, e = 42;
    float f = 42, angle = 42;
    int2 i2{42, 42};
    float2 f2{42, 42};
    float3 f3{42, 42, 42};
    float4 f4{42, 42, 42, 42};
    color4f color{42, 42, 42, 42};
    float4x4 matrix = float4x4::identity_matrix();
    std::string text = "default", path = "default";
    stringhash hash{42u}, file{42u};
    uint8_t flag = 42;
    model_data_t mesh;
    natural_spline_t spline;
    prop_array_t<sphere_t> spheres{sphere_t{{4, 2, 0}, 42}};
    prop_array_t<int32_t> ints{42};
    prop_array_t<int2> int2s{{4, 2}};
    prop_array_t<float> floats{42};
    std::vector<std::string> strings{"default"};
    json_object_t json;
    int scratch = 0; // not reflected
};

// The names match those that describe looks up, because the table rows use one string both as the
// JSON key and to pick the member to print.
KD_ENTITY_FACTORY(props_t, entity_t, "Icons\\object.png") {
    add_int_property(this, "i", &props_t::i);
    add_enum_property(this, "e", &props_t::e, labels);
    add_float_property(this, "f", &props_t::f);
    add_angle_property(this, "angle", &props_t::angle);
    add_int2_property(this, "i2", &props_t::i2);
    add_float2_property(this, "f2", &props_t::f2);
    add_float3_property(this, "f3", &props_t::f3);
    add_float4_property(this, "f4", &props_t::f4);
    add_color4f_property(this, "color", &props_t::color);
    add_float4x4_property(this, "matrix", &props_t::matrix);
    add_string_property(this, "text", &props_t::text);
    add_string_property(this, "path", &props_t::path, &texture_files);
    add_stringhash_property(this, "hash", &props_t::hash);
    add_stringhash_property(this, "file", &props_t::file, &texture_files);
    add_bool_property(this, "flag", &props_t::flag);
    add_mesh_property(this, "mesh", &props_t::mesh);
    add_natural_spline_property(this, "spline", &props_t::spline);
    add_sphere_array_property(this, "spheres", &props_t::spheres);
    add_array_property(this, "ints", &props_t::ints);
    add_array_property(this, "int2s", &props_t::int2s);
    add_array_property(this, "floats", &props_t::floats);
    add_stringlist_property(this, "strings", &props_t::strings);
    add_json_property(this, "json", &props_t::json);
}

// The same names again one class down: "f" into a member of its own, "name" with a resource hint.
class props_derived_t : public props_t {
    KD_ENTITY_CLASS(props_derived_t)
public:
    float f_derived = 0;
};

KD_ENTITY_FACTORY(props_derived_t, props_t, "Icons\\object.png") {
    add_float_property(this, "f", &props_derived_t::f_derived);
    add_stringhash_property(this, "name", &props_derived_t::name, &texture_files);
}

// A text that does not parse marks the test as failed, but EXPECT_TRUE does not stop it, so the
// caller still gets the result and goes on with it.
std::unique_ptr<json_object_t> parse(const std::string& text) {
    std::string error;
    auto doc = json_parse_text(text, &error);
    EXPECT_TRUE(doc) << error << " in " << text;
    return doc;
}

// Needs n consecutive floats at v: callers pass the address of a vector's first component and rely
// on the others following it. Seven significant digits hide float rounding, so pi compares as
// "3.141593", and whole values print without a decimal point.
std::string floats_text(const float* v, int n) {
    std::string s;
    for (int k = 0; k < n; ++k)
        s += format_to_temp("%s%.7g", k ? " " : "", double(v[k]));
    return s;
}

// The member of that name, as text.
std::string describe(const props_t& p, const std::string& member) {
    if (member == "i") return format_to_temp("%d", p.i);
    if (member == "e") return format_to_temp("%d", p.e);
    if (member == "f") return floats_text(&p.f, 1);
    if (member == "angle") return floats_text(&p.angle, 1);
    if (member == "i2") return format_to_temp("%d %d", p.i2.x, p.i2.y);
    if (member == "f2") return floats_text(&p.f2.x, 2);
    if (member == "f3") return floats_text(&p.f3.x, 3);
    if (member == "f4") return floats_text(&p.f4.x, 4);
    if (member == "color") return floats_text(&p.color.x, 4);
    if (member == "matrix") {
        std::string s;
        for (int r = 0; r < 4; ++r) {
            // A turn by 90 degrees leaves cosines of around 4e-8 instead of zero, and a zero may
            // carry a minus sign. Entries below 1e-6 are therefore shown as 0, so that the rows
            // can state exact matrices.
            float row[4];
            for (int c = 0; c < 4; ++c)
                row[c] = std::fabs(p.matrix.m[r][c]) < 1e-6f ? 0.0f : p.matrix.m[r][c];
            s += (r ? " | " : "") + floats_text(row, 4);
        }
        return s;
    }
    if (member == "text") return p.text;
    if (member == "path") return p.path;
    if (member == "hash") return format_to_temp("0x%08x", p.hash.value);
    if (member == "file") return format_to_temp("0x%08x", p.file.value);
    if (member == "flag") return format_to_temp("%d", p.flag);
    if (member == "mesh") return format_to_temp("0x%08x", p.mesh.model.value);
    if (member == "spline") {
        // Gives the key count, " closed" if it is, then position, rotation and time of each key.
        // "1 | 0 0 0 / 0 0 8 @2" is an open spline with one key at the origin, rotation (0, 0, 8)
        // and time 2.
        std::string s = format_to_temp("%u%s", p.spline.count(), p.spline.closed() ? " closed" : "");
        for (uint32_t k = 0; k < p.spline.count(); ++k)
            s += " | " + floats_text(&p.spline.positions()[k].x, 3) + " / " + floats_text(&p.spline.rotations()[k].x, 3) +
                 " @" + floats_text(&p.spline.times()[k], 1);
        return s;
    }
    // Each array element ends with a semicolon, so an empty array gives an empty text and a single
    // empty string in a list still shows as ";".
    std::string s;
    if (member == "spheres")
        for (const sphere_t& x : p.spheres)
            s += floats_text(&x.center.x, 3) + " r" + floats_text(&x.radius, 1) + ";";
    if (member == "ints")
        for (int32_t x : p.ints)
            s += format_to_temp("%d;", x);
    if (member == "int2s")
        for (int2 x : p.int2s)
            s += format_to_temp("%d %d;", x.x, x.y);
    if (member == "floats")
        for (float x : p.floats)
            s += floats_text(&x, 1) + ";";
    if (member == "strings")
        for (const std::string& x : p.strings)
            s += x + ";";
    if (member == "json")
        s = format_to_temp("%zu members", p.json.size());
    // A name without a branch above also ends here with an empty text. In BadValuesLeaveTheMember
    // that would compare empty with empty and pass, so a new property needs its branch here before
    // its rows mean anything.
    return s;
}

// The spelling passed in states which text a row expects to have been hashed: "textures/sky" for a
// property with the hint, "Textures\\Sky.DDS" for one without, "Models\\Ship" for a mesh, which
// loses its extension but keeps its case and backslash.
std::string hex(const char* text) { return format_to_temp("0x%08x", stringhash(text).value); }

// The field expected counts in RulesByType only; the rows of bad values leave it empty because
// they compare with the member's state before the load.
struct read_row {
    const char* member;
    const char* value; // text JSON
    std::string expected;
};

TEST(PropertyRead, RulesByType) {
    // The text of a spline with no keys that is not closed. The last row sets "closed" to true
    // with an empty key list and still expects this, so such a document changes nothing, not even
    // the closed flag.
    const std::string unchanged_spline = "0";
    // Integers truncate toward zero: 2.9 gives 2 and -2.9 gives -2. Angles are written in degrees
    // and held in radians. Surplus elements are ignored, so [2.9, -2.9, 5] fills an int2 with 2
    // and -2. For a bool, 257 is 0x101 and its low byte gives 1, while 1.0 gives 0 because its
    // floating-point pattern ends in zero bytes. In a spline key, yaw 30 and pitch 5 replace the
    // first two numbers of "rot" with -120 and -5, and the third stays 3; roll -8 gives 8.
    const read_row rows[] = {
        // numbers
        {"f", "3", "3"},
        {"f", "-2.5", "-2.5"},
        {"f", "true", "1"},
        {"angle", "180", "3.141593"},
        {"angle", "90.0", "1.570796"},
        {"i", "2.9", "2"},
        {"i", "-2.9", "-2"},
        {"i", "-7", "-7"},
        {"i", "1e20", "-2147483648"}, // out of range, as the x86 conversion gives
        {"e", "2.7", "2"},
        {"e", "1", "1"},
        {"e", R"("ON")", "1"}, // a label: its index
        {"e", R"("OFF")", "0"},
        {"i2", "[2.9, -2.9, 5]", "2 -2"},
        {"f2", "[1, 2.5]", "1 2.5"},
        {"f3", "[1, 2.5, -3]", "1 2.5 -3"},
        {"f4", "[1, 2, 3, 4.5]", "1 2 3 4.5"},
        {"color", "[0.5, 1, 0, 1]", "0.5 1 0 1"},
        {"matrix", R"({"p": [1, 2, 3], "r": [0, 90, 0], "s": [1, 1, 1]})",
         "0 0 -1 0 | 0 1 0 0 | 1 0 0 0 | 1 2 3 1"},
        {"matrix", R"({"p": [0, 0, 0], "r": [0, 0, 0], "s": [2, 3, 4]})", "2 0 0 0 | 0 3 0 0 | 0 0 4 0 | 0 0 0 1"},
        // bools: the lowest byte of the payload
        {"flag", "true", "1"},
        {"flag", "false", "0"},
        {"flag", "1.0", "0"},
        {"flag", "257", "1"},
        // texts and hashes
        {"text", R"("Fonts\Big.Dat")", "Fonts\\Big.Dat"},
        {"path", R"("Textures\Sky\Blue.DDS")", "textures/sky/blue"},
        {"hash", R"("Textures\Sky.DDS")", hex("Textures\\Sky.DDS")},
        {"file", R"("Textures\Sky.DDS")", hex("textures/sky")},
        {"hash", "1234", "0x000004d2"},
        {"hash", "'enemy'", hex("enemy")},
        {"mesh", R"("Models\Ship.sph")", hex("Models\\Ship")},
        {"mesh", R"("")", "0x00000000"},
        {"mesh", "77", "0x0000004d"},
        // containers
        {"spheres", R"([{"center": [1, 2, 3], "radius": 4}, {"radius": 0.5, "center": [0, 0, 1]}])",
         "1 2 3 r4;0 0 1 r0.5;"},
        {"spheres", "[]", ""},
        {"ints", "[1, 2.9, -3]", "1;2;-3;"},
        {"ints", "[]", ""},
        {"int2s", "[[1, 2], [3.5, -4.5]]", "1 2;3 -4;"},
        {"floats", "[0.25, 3]", "0.25;3;"},
        {"strings", R"(["a", "B\c"])", "a;B\\c;"},
        {"strings", "[]", ""},
        {"json", R"({"a": 1, "b": {"c": [1, 2]}})", "2 members"},
        // splines: yaw, pitch and roll go over "rot"
        {"spline", R"({"keys": [{"pos": [1, 2, 3], "time": 0}, {"pos": [4, 5, 6], "time": 1.5, "rot": [10, 20, 30]}], "closed": true})",
         "2 closed | 1 2 3 / 0 0 0 @0 | 4 5 6 / 10 20 30 @1.5"},
        {"spline", R"({"keys": [{"pos": [0, 0, 0], "time": 2, "rot": [1, 2, 3], "yaw": 30, "pitch": 5}], "closed": false})",
         "1 | 0 0 0 / -120 -5 3 @2"},
        {"spline", R"({"keys": [{"pos": [0, 0, 0], "time": 2, "roll": -8}]})", "1 | 0 0 0 / 0 0 8 @2"},
        {"spline", R"({"keys": [], "closed": true})", unchanged_spline},
    };
    for (const read_row& r : rows) {
        props_t p;
        // The value is pasted in as it stands, so strings bring their own quotes. The parser is
        // looser than standard JSON: it accepts 'enemy' in single quotes and keeps the lone
        // backslash in "Fonts\Big.Dat" as a character.
        auto doc = parse(std::string("{\"") + r.member + "\": " + r.value + "}");
        apply_properties(props_t::get_factory(), &p, doc.get());
        EXPECT_EQ(describe(p, r.member), r.expected) << r.member << " := " << r.value;
    }
}

// Values of the wrong kind or too short leave the member as it was.
TEST(PropertyRead, BadValuesLeaveTheMember) {
    // A value is taken whole or not at all. One wrong element in [1, "2"] keeps the old array, a
    // sphere without a center or radius keeps all spheres, and a spline key without "pos" or
    // "time" keeps the old spline. Too few numbers are refused, although too many are accepted.
    // Kinds are not converted either: the text "3" is no number, and a matrix needs "p", "r" and
    // "s" together, each with three numbers.
    const read_row rows[] = {
        {"f", R"("3")", ""},          {"i", "[1]", ""},
        {"flag", "{}", ""},           {"hash", "[1]", ""},
        {"angle", "{}", ""},          {"e", R"("x")", ""},
        {"f3", "[1, 2]", ""},         {"f3", "7", ""},
        {"f4", R"([1, 2, 3, "4"])", ""}, {"i2", "[1]", ""},
        {"color", "{}", ""},          {"matrix", R"({"p": [1, 2, 3], "r": [0, 0, 0]})", ""},
        {"matrix", R"({"p": [1, 2], "r": [0, 0, 0], "s": [1, 1, 1]})", ""},
        {"matrix", "[[1, 2, 3], [0, 0, 0], [1, 1, 1]]", ""},
        {"text", "5", ""},            {"path", "{}", ""},
        {"mesh", "[1]", ""},          {"json", "5", ""},
        {"json", R"("{}")", ""},      {"strings", R"(["a", 5])", ""},
        {"strings", R"("a")", ""},    {"ints", R"([1, "2"])", ""},
        {"ints", "3", ""},            {"int2s", "[[1]]", ""},
        {"spheres", R"([{"center": [1, 2, 3]}])", ""},
        {"spheres", R"([{"radius": 1}])", ""},
        {"spheres", R"([{"center": [1, 2], "radius": 1}])", ""},
        {"spheres", "[5]", ""},       {"spheres", "{}", ""},
        {"spline", R"({"closed": true})", ""},
        {"spline", R"({"keys": [{"pos": [1, 2, 3]}], "closed": true})", ""},
        {"spline", R"({"keys": [{"time": 1}], "closed": true})", ""},
        {"spline", R"({"keys": [{"pos": [1, 2], "time": 1}]})", ""},
        {"spline", R"({"keys": [{"pos": [1, 2, 3], "time": 1, "rot": [1]}]})", ""},
        {"spline", R"({"keys": [7]})", ""},
        {"spline", "3", ""},
    };
    for (const read_row& r : rows) {
        props_t p, fresh;
        // A default spline has no keys, so one that was wrongly cleared would look untouched. This
        // gives it a single closed key with position, rotation and time all 42, taken from the
        // defaults of fresh.
        p.spline.set_keys(1, &fresh.f3, &fresh.f3, &fresh.f, true);
        const std::string before = describe(p, r.member);
        auto doc = parse(std::string("{\"") + r.member + "\": " + r.value + "}");
        apply_properties(props_t::get_factory(), &p, doc.get());
        EXPECT_EQ(describe(p, r.member), before) << r.member << " := " << r.value;
    }
}

// A text that is none of an enum's labels keeps the default, with one line on stderr per load however
// many such texts the load holds.
TEST(PropertyRead, AnUnknownEnumLabelKeepsTheDefaultWithOneLinePerLoad) {
    // The repeated "props_t" keys are separate children, which loading must keep in order. Labels
    // compare with case, so "on" and "MAYBE" are both unknown and keep 42, while "ON" gives 1 and
    // "OFF" gives 0. Only the first unknown one, "on", is reported.
    const std::string document = R"({"props_t": {"e": "on", "child": {"props_t": {"e": "ON"},
        "props_t": {"e": "MAYBE"}, "props_t": {"e": "OFF"}}}})";
    // The second round shows that the limit of one line starts afresh with each load instead of
    // lasting for the whole run.
    for (int load = 0; load < 2; ++load) {
        testing::internal::CaptureStderr();
        entity_t* root = create_from_text(document);
        const std::string log = testing::internal::GetCapturedStderr();
        ASSERT_NE(root, nullptr);
        std::vector<int32_t> read;
        // Visits the root first and then its children in document order. The cast holds because
        // the document contains nothing but props_t.
        for (entity_t* e = root; e; e = e->next_in_tree(root))
            read.push_back(static_cast<props_t*>(e)->e);
        EXPECT_EQ(read, (std::vector<int32_t>{42, 1, 42, 0}));
        EXPECT_EQ(log, "scene: enum label \"on\" is none of (OFF, ON); the value keeps its default, as does any "
                       "later unknown label of this load\n");
        destroy_tree(root);
    }
}

TEST(PropertyRead, SplineKeepsItsFirst1024Keys) {
    std::string keys;
    for (int k = 0; k < 1100; ++k)
        keys += format_to_temp("%s{\"pos\": [%d, 0, 0], \"time\": %d}", k ? ", " : "", k, k);
    props_t p;
    auto doc = parse("{\"spline\": {\"keys\": [" + keys + "], \"closed\": false}}");
    apply_properties(props_t::get_factory(), &p, doc.get());
    // Surplus keys are dropped from the end and the load still succeeds. Key k has time k, so the
    // last one kept, number 1023, has time 1023.
    ASSERT_EQ(p.spline.count(), 1024u);
    EXPECT_EQ(p.spline.times().back(), 1023.0f);
}

TEST(PropertyRead, SameNameInBaseAndDerivedIsReadTwiceDerivedFirst) {
    props_derived_t p;
    auto doc = parse(R"({"f": 2.5, "name": "Textures\Sky.DDS", "unknown": 1})");
    // The one value "f" lands in both members because each class has a property of that name. If
    // the base were applied first, name would end as the hash of "textures/sky". The member
    // "unknown" has no property and is passed over.
    apply_properties(props_derived_t::get_factory(), &p, doc.get());
    EXPECT_EQ(p.f, 2.5f);
    EXPECT_EQ(p.f_derived, 2.5f);
    // Both descriptors write name; entity_t's, without the hint, comes last.
    EXPECT_EQ(p.name, stringhash("Textures\\Sky.DDS"));
}

TEST(PropertyRead, EntityProperties) {
    entity_t e;
    auto doc = parse(R"({"name": "ship", "excluded": true, "activate_at_startup": false, "keep_me_alive": 1,
                        "excluded_on_vita": true,
                        "initial_local_matrix": {"p": [1, 2, 3], "r": [0, 0, 0], "s": [1, 1, 1]}})");
    apply_properties(entity_t::get_factory(), &e, doc.get());
    EXPECT_EQ(e.name, stringhash("ship"));
    EXPECT_EQ(e.excluded, 1);
    EXPECT_EQ(e.excluded_on_vita, 1);
    EXPECT_EQ(e.activate_at_startup, 0);
    EXPECT_EQ(e.keep_me_alive, 1);
    EXPECT_EQ(e.initial_local_matrix.translation(), float3(1, 2, 3));
    EXPECT_EQ(e.local_matrix, float4x4::identity_matrix()); // until post-load
    // Applying properties only fills in initial_local_matrix. It is post_load that carries it over
    // into local_matrix, and the pending flag must be clear afterwards.
    e.post_load();
    EXPECT_EQ(e.local_matrix.translation(), float3(1, 2, 3));
    EXPECT_FALSE(e.flags & entity_flag_pending);
}

TEST(PropertyCopy, ClonesCopyOnlyReflectedFields) {
    props_t source;
    auto doc = parse(R"({"name": "src", "i": 7, "text": "hello", "ints": [1, 2], "json": {"a": 1},
                        "activate_at_startup": false,
                        "spline": {"keys": [{"pos": [1, 2, 3], "time": 0}, {"pos": [4, 5, 6], "time": 1}], "closed": true}})");
    apply_properties(props_t::get_factory(), &source, doc.get());
    // Both are set outside the document as state a clone must not take over: scratch has no
    // property, and being active belongs to the source alone.
    source.scratch = 5;
    source.flags = entity_flag_active;

    // The caller owns what clone returns, hence the unique_ptr; clone_as below is used in the same
    // way.
    std::unique_ptr<entity_t> copy(source.clone());
    auto& c = static_cast<props_t&>(*copy);
    EXPECT_EQ(c.get_metaobject(), props_t::get_factory());
    EXPECT_EQ(c.name, stringhash("src"));
    EXPECT_EQ(c.i, 7);
    EXPECT_EQ(c.text, "hello");
    EXPECT_EQ(c.ints, (prop_array_t<int32_t>{1, 2}));
    EXPECT_EQ(c.json, source.json);
    EXPECT_EQ(c.scratch, 0);
    EXPECT_EQ(c.flags, 0u); // post-load with activate_at_startup false; not active
    // Emptying the copy's members must leave the source's one member in place, which shows that
    // the two do not share the JSON object.
    c.json.members.clear();
    EXPECT_EQ(source.json.size(), 1u);

    // The spline is rebuilt from the source's keys into storage of its own.
    EXPECT_EQ(describe(c, "spline"), describe(source, "spline"));
    EXPECT_NE(c.spline.positions().data(), source.spline.positions().data());
}

TEST(PropertyCopy, CloneAsCopiesTheSharedChain) {
    props_derived_t d;
    d.f = 3;
    d.f_derived = 4;
    d.name = stringhash("d");
    // Asking for a base class gives a real props_t, filled through the properties both classes
    // share. Here f is 3 and not 4, although the derived class also has a property "f": that one
    // belongs to f_derived, which the copy lacks.
    std::unique_ptr<entity_t> e(d.clone_as(props_t::get_factory()));
    auto& p = static_cast<props_t&>(*e);
    EXPECT_EQ(p.get_metaobject(), props_t::get_factory());
    EXPECT_EQ(p.f, 3.0f);
    EXPECT_EQ(p.name, stringhash("d"));

    // With the object's own class the shared chain is the whole chain, so the derived member is
    // copied as well.
    std::unique_ptr<entity_t> f(d.clone_as(props_derived_t::get_factory()));
    EXPECT_EQ(static_cast<props_derived_t&>(*f).f_derived, 4.0f);
}

} // namespace
