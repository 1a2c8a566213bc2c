/*
 * Runs small script functions on json objects built in C++ and checks from the C++ side what they
 * left behind. The fixture starts one script host for the suite and compiles the embedded script
 * once, so a compile error there stops every test. Each test builds its own objects, hands them to
 * run() as map arguments, then inspects the objects or the return value held by the context. Much
 * of the coverage is about lifetime: handles whose member moved or whose object was freed, and
 * objects shared between documents.
 */
#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <string>

#include "App/json_script.h"
#include "App/script_host.h"

using namespace AngelScript;

namespace {

const char* const script = R"(
void erase_first(map m) { m.erase_at(0); }
void index_five(map m) { mapvalue v = m[5]; }
void at_twice(map m) { m.at("new").set_i(1); m.at("new").set_i(2); }
bool exist(map m) { return m.exist_at("zero") && !m.exist_at("nothing"); }
void set_f3_on_int(map m) { m.at("n").set_f3(float3(1, 2, 3)); }
int get_i_of_float(map m) { return m.at("f").get_i(); }
bool wrong_kinds_read_empty(map m) {
  mapvalue n = m.at("n");
  return n.get_str() == "" && n.get_obj().size() == 0 && n.get_f3().x == 0 && n.get_f4x4().axisX.x == 0;
}
void bad_indices_do_nothing(map m) {
  m.erase_at(-1); m.erase_at(m.size()); m[100000].set_i(1); map none; none.at("x").set_i(1); none.erase_at(0);
  mapvalue stale = m[m.size() - 1]; m.erase_at(0); stale.set_i(5); mapvalue empty; empty.set_str("x");
}
void handle_survives_growth(map m) {
  mapvalue x = m.at("x");
  for (int i = 0; i < 100; i++) m.at("k" + i).set_i(i);
  x.set_i(9);
}
void replace_owned_content(map m) {
  mapvalue v = m.at("v");
  v.create_object().at("inner").set_str("text");
  v.set_i(3);
  v.set_str("one"); v.set_str(v.get_str() + " two"); v.set_str(v.get_str());
  m.at("arr").set_f4(float4(1, 2, 3, 4)); m.at("arr").set_f3(float3(5, 6, 7));
  m.at("mat").set_f3(float3(1, 1, 1)); float4x4 t; t.identity(); m.at("mat").set_f4x4(t);
}
void handle_outlives_object(map m) {
  mapvalue v = m.at("v");
  map inner = v.create_object();
  mapvalue x = inner.at("x");
  x.set_i(1);
  v.set_i(3); // frees the object that inner and x name
  inner.at("y").set_i(2);
  x.set_i(4);
  m.at("size").set_i(inner.size());
  m.at("has").set_b(inner.exist_at("x"));
  m.at("x").set_i(x.get_i());
}
void share(map from, map to) {
  to.at("shared").set_object(from);
  to.at("shared").get_obj().at("seen").set_b(true);
  mapvalue own = to.at("own");
  map inner = own.create_object().at("deep").create_object();
  own.set_object(inner);
  to.at("loop").set_object(to);
}
)";

class MapScript : public ::testing::Test {
protected:
    // The host must initialise before the module can be built.
    static void SetUpTestSuite() {
        host = new script_host_t;
        ASSERT_TRUE(host->init()) << host->startup_error;
        ASSERT_TRUE(host->build_module_from({{"map", script}}));
    }
    static void TearDownTestSuite() { delete host; }

    // Runs the function with the objects as its map arguments; the context holds the result.
    static asIScriptContext* run(const char* name, json_object_t* a, json_object_t* b = nullptr) {
        // EXPECT is used here because gtest's ASSERT macros need a function returning void.
        asIScriptContext* context = host->get_free_context();
        EXPECT_GE(context->Prepare(host->find_function(name)), 0) << name;
        script_map_t first = script_map_t::of(a), second = script_map_t::of(b);
        context->SetArgObject(0, &first);
        // Functions with a single map parameter have no argument 1 to set.
        if (b)
            context->SetArgObject(1, &second);
        // A script exception would end with another status, so the cases where bad input does
        // nothing also show that it raises no exception.
        EXPECT_EQ(context->Execute(), asEXECUTION_FINISHED) << name;
        return context;
    }

    static inline script_host_t* host = nullptr;
};

// Keys are stored only as hashes, so the tests look members up by stringhash. Members keep the
// order of the list, which the index checks rely on.
json_object_t object_of(std::initializer_list<std::pair<const char*, int>> members) {
    json_object_t o;
    for (const auto& [key, value] : members)
        o.get_or_add(stringhash(key)).set_int(value);
    return o;
}

TEST_F(MapScript, EraseAtMovesTheLastMemberIntoTheSlot) {
    json_object_t o = object_of({{"a", 1}, {"b", 2}, {"c", 3}});
    run("erase_first", &o);
    // Erasing slot 0 of a, b, c moves c into it and leaves b alone, giving c, b. Member order is
    // not kept.
    ASSERT_EQ(o.size(), 2u);
    EXPECT_EQ(o.members[0].key, stringhash("c"));
    EXPECT_EQ(o.members[1].key, stringhash("b"));
}

TEST_F(MapScript, IndexPastTheEndGrowsWithEmptyMembers) {
    json_object_t o = object_of({{"a", 1}, {"b", 2}});
    run("index_five", &o);
    // Merely reading m[5] grows the object: two members become six, with slots 2 to 5 new.
    ASSERT_EQ(o.size(), 6u);
    for (size_t i = 2; i < 6; ++i) {
        EXPECT_EQ(o.members[i].key.value, 0u);
        EXPECT_EQ(o.members[i].value.kind(), json_kind_none);
    }
}

TEST_F(MapScript, AtAppendsOnceAndExistAtSeesAnyValue) {
    json_object_t o = object_of({{"zero", 0}});
    run("at_twice", &o);
    // The second at("new") finds the member the first one added, so 2 overwrites 1.
    ASSERT_EQ(o.size(), 2u);
    EXPECT_EQ(o.find(stringhash("new"))->as_int(), 2);
    // Existence depends on the member, not its value: "zero" holds 0 and still counts.
    EXPECT_TRUE(run("exist", &o)->GetReturnByte());
}

TEST_F(MapScript, SetF3OnAnIntAndGetIOfAFloat) {
    json_object_t o = object_of({{"n", 7}});
    o.get_or_add(stringhash("f")).set_float(1.5f);
    // This has to run before set_f3_on_int, which turns "n" into an array whose get_f3().x would
    // be 1.
    EXPECT_TRUE(run("wrong_kinds_read_empty", &o)->GetReturnByte());
    // get_i does not convert a float; it returns its bits, so 1.5 reads as 0x3FC00000 rather than
    // 1.
    EXPECT_EQ(run("get_i_of_float", &o)->GetReturnDWord(), std::bit_cast<uint32_t>(1.5f));
    run("set_f3_on_int", &o);
    const json_array_t* a = o.find(stringhash("n"))->array();
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(a->elements[i].kind(), json_kind_float);
        EXPECT_EQ(a->elements[i].as_float(), float(i + 1));
    }
}

TEST_F(MapScript, BadIndicesStaleAndNullHandlesDoNothing) {
    json_object_t o = object_of({{"a", 1}, {"b", 2}});
    run("bad_indices_do_nothing", &o);
    // Indices -1, 2 and 100000 neither erase nor grow anything, so only the valid erase_at(0)
    // counts.
    ASSERT_EQ(o.size(), 1u);
    EXPECT_EQ(o.members[0].key, stringhash("b"));
    // The stale handle was taken on b in slot 1. Erasing slot 0 moved b there, and the handle did
    // not follow, so its write of 5 is dropped.
    EXPECT_EQ(o.members[0].value.as_int(), 2);
}

TEST_F(MapScript, HandleStaysOnItsMemberWhileTheObjectGrows) {
    json_object_t o;
    run("handle_survives_growth", &o);
    // That is x plus k0 to k99. The handle was taken when x was the sole member, and its write
    // still lands after 100 additions.
    EXPECT_EQ(o.size(), 101u);
    EXPECT_EQ(o.find(stringhash("x"))->as_int(), 9);
}

TEST_F(MapScript, SettersReplaceWhatTheValueOwned) {
    json_object_t o;
    run("replace_owned_content", &o);
    // The value goes from object to int to string, and the last set_str passes it its own text,
    // which must survive the replacement.
    EXPECT_STREQ(o.find(stringhash("v"))->c_str(), "one two");
    const json_array_t* arr = o.find(stringhash("arr"))->array();
    ASSERT_EQ(arr->size(), 4u); // a longer array keeps its length
    // Writing 5, 6, 7 over 1, 2, 3, 4 gives 5, 6, 7, 4.
    EXPECT_EQ(arr->elements[2].as_float(), 7.0f);
    EXPECT_EQ(arr->elements[3].as_float(), 4.0f);
    const json_array_t* mat = o.find(stringhash("mat"))->array();
    ASSERT_EQ(mat->size(), 16u); // a shorter array grows
    // Element 5 is on the identity's diagonal and element 4 is off it; both lie beyond the three
    // elements that were there before.
    EXPECT_EQ(mat->elements[5].as_float(), 1.0f);
    EXPECT_EQ(mat->elements[4].as_float(), 0.0f);
}

TEST_F(MapScript, HandlesToAFreedObjectReadEmptyAndIgnoreWrites) {
    json_object_t o;
    run("handle_outlives_object", &o);
    EXPECT_EQ(o.find(stringhash("v"))->as_int(), 3);
    EXPECT_EQ(o.find(stringhash("size"))->as_int(), 0);
    EXPECT_FALSE(o.find(stringhash("has"))->as_bool());
    // The script wrote 1 and later 4 through the inner handle, but after the free it reads 0,
    // which is what gets stored in the outer "x".
    EXPECT_EQ(o.find(stringhash("x"))->as_int(), 0);
    // Just v, size, has and x: the write to "y" through the freed object's handle added nothing
    // here either.
    EXPECT_EQ(o.size(), 4u);
}

TEST_F(MapScript, SetObjectSharesSoEachDocumentFreesOnlyItsOwn) {
    // Held by pointer so the test can destroy each document at a chosen moment.
    auto from = std::make_unique<json_object_t>(object_of({{"a", 1}}));
    auto to = std::make_unique<json_object_t>();
    run("share", from.get(), to.get());
    // The write through the shared handle reached the first document.
    ASSERT_NE(from->find(stringhash("seen")), nullptr);
    const json_value_t* shared = to->find(stringhash("shared"));
    EXPECT_TRUE(shared->borrowed());
    EXPECT_EQ(shared->object(), from.get());
    // An object inside what the value itself holds cannot be shared into it: releasing the value's
    // content would free it.
    const json_value_t* own = to->find(stringhash("own"));
    // The script's set_object(inner) was refused, so the value still owns its object with "deep"
    // inside.
    EXPECT_FALSE(own->borrowed());
    EXPECT_NE(own->object()->find(stringhash("deep")), nullptr);
    // A document may refer to itself through a shared object; copies share it and compare equal.
    EXPECT_EQ(to->find(stringhash("loop"))->object(), to.get());
    json_object_t copy;
    copy.assign(*to);
    EXPECT_EQ(copy.find(stringhash("shared"))->object(), from.get());
    EXPECT_TRUE(copy == *to);
    // Both documents that borrowed from the first are emptied while it lives; its member must
    // remain intact.
    to.reset();
    copy = {};
    EXPECT_EQ(from->find(stringhash("a"))->as_int(), 1);

    // Once its owner frees the shared object, a value that borrowed it reads null, and so do copies.
    json_value_t borrower;
    ASSERT_TRUE(borrower.borrow_object(from.get()));
    // Copied while the owner is alive, so it keeps the object kind after the free, unlike the
    // later copy.
    json_value_t same = borrower;
    from.reset();
    EXPECT_EQ(borrower.kind(), json_kind_object);
    EXPECT_EQ(borrower.object(), nullptr);
    EXPECT_TRUE(borrower == same);
    // Copying a borrower whose object is already gone yields an empty value instead of another
    // dangling reference.
    json_value_t late = borrower;
    EXPECT_EQ(late.kind(), json_kind_none);
}

} // namespace
