/*
 * Calls the entity script functions from real scripts against a small scene and checks what the
 * C++ entities hold afterwards. The fixture builds the script module, loads the scene from text,
 * hangs it on the global application as its root scene and activates it. Tests then go through
 * run, which calls a script wrapper by name; entities cross the border as integer ids, where 0
 * stands for no entity. A result lives in the script context, so it has to be read before the next
 * script call.
 */
#include <gtest/gtest.h>

#include <angelscript/scriptarray.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "App/application.h"
#include "App/json_script.h"
#include "App/script_host.h"
#include "App/script_registration.h"
#include "Core/entity_metaobject.h"
#include "Core/scene_loader.h"
#include "Gui/gui_elem.h"
#include "Gui/gui_texture.h"

using namespace AngelScript;

// Notes the messages it is sent.
class script_message_probe_t : public entity_t {
    KD_ENTITY_CLASS(script_message_probe_t)
public:
    // The message is noted first and then passed to the base class, so pause and resume still take
    // effect on the probe. The pointer is kept for comparing addresses, not for reading later.
    int handle_message(const stringhash& message, message_params_t* params) override {
        messages.push_back(message);
        parameters.push_back(params);
        return entity_t::handle_message(message, params);
    }
    std::vector<stringhash> messages;
    std::vector<message_params_t*> parameters;
};
KD_ENTITY_FACTORY(script_message_probe_t, entity_t, "Icons\\object.png") {}

namespace {

// Thin wrappers let the tests reach the engine functions by name. walk gathers its ids in a global
// array, which the test reads from the module afterwards. grow is not called by a test: the scene
// names it as the init function of "grown".
const char* script = R"(
array<int> walked;
void walk(int root) { walked.resize(0); for (int e = root; e != 0; e = get_next_po(e, root)) walked.insertLast(e); }
int by_name_in(int root, const string &in n) { return get_entity(root, n); }
int by_name(const string &in n) { return get_entity(n); }
int child(int e) { return get_child(e); }
int next(int e) { return get_next(e); }
int prev(int e) { return get_prev(e); }
int parent(int e) { return get_parent(e); }
int next_po(int e, int root) { return get_next_po(e, root); }
bool switch_on(int e) { activate(e); return is_entity_active(e); }
bool switch_off(int e) { deactivate(e); return is_entity_active(e); }
string name_of(int e) { return get_entity_name(e); }
void quiet() { script_log("not written"); print_debug_text(10, 20, "not shown"); }
float4 colour_round_trip(int e, float r, float g, float b, float a) {
  set_guielem_color(e, float4(r, g, b, a));
  return get_guielem_color(e);
}
float4 colour(int e) { return get_guielem_color(e); }
void place(int e, float x, float y, float z) { set_guielem_pos(e, float3(x, y, z)); }
void show(int e, bool on) { set_guielem_visibility(e, on); }
void resize(int e, float w, float h) { set_texture_width(e, w); set_texture_height(e, h); }
void picture(int e, const string &in name) { set_texture_texture(e, name); }
void tell(int e, int message, map m) { send_message(e, message, m); }
float4x4 ortho(const float4x4 &in m) { return make_ortho(m); }
void grow() { int e = get_entity("grown"); set_texture_width(e, 500); set_guielem_color(e, float4(0, 0, 0, 1)); }
)";

// The key is the class name, so siblings repeat keys and each repeat makes another child, in text
// order. The root's children are panel, plain, sleeper, listener and grown; with picture, label,
// sleeper_child and the root itself that makes nine entities, and the walking test relies on both
// the order and the count.
const char* scene_text = R"({"scene_t": {"name": "root", "child": {
    "gui_elem_t": {"name": "panel", "color": [0.1, 0.2, 0.3, 0.4], "child": {
        "gui_texture_t": {"name": "picture", "width": 64, "height": 32, "texture_name": "textures/a"},
        "gui_elem_t": {"name": "label"}}},
    "entity_t": {"name": "plain"},
    "entity_t": {"name": "sleeper", "activate_at_startup": false, "child": {"entity_t": {"name": "sleeper_child"}}},
    "script_message_probe_t": {"name": "listener"},
    "gui_texture_t": {"name": "grown", "width": 8, "height": 8, "script_init_function": "grow"}}}})";

// Makes the smart pointer release the scene through destroy_tree instead of a plain delete of the
// root.
struct tree_deleter {
    void operator()(entity_t* e) const { destroy_tree(e); }
};

class EntityScriptFunctions : public ::testing::Test {
protected:
    // The order matters. Activation runs grow, so the module must be built before it, and grow
    // looks up "grown" through the application's root scene, so root_scene must be set before it
    // too.
    void SetUp() override {
        app_ = std::make_unique<application_t>();
        application = app_.get();
        ASSERT_TRUE(host().init()) << host().startup_error;
        ASSERT_TRUE(host().build_module_from({{"entity", script}}));
        root_.reset(create_from_text(scene_text));
        ASSERT_TRUE(root_);
        application->root_scene = root_.get();
        root_->activate(false);
    }
    // Undone in reverse: the application first lets go of the tree, then the tree is destroyed
    // while the application still exists.
    void TearDown() override {
        application->root_scene = nullptr;
        root_.reset();
        app_.reset();
    }

    static script_host_t& host() { return application->script_host; }
    entity_t* find(const char* name) const { return root_->find_by_name(name); }
    // The name must be in the scene, because the result of find is used without a null check; the
    // same goes for the helpers that cast.
    uint32_t id(const char* name) const { return find(name)->id; }
    gui_elem_t* gui(const char* name) const { return as_gui_elem(find(name)); }
    gui_texture_t* picture() const { return static_cast<gui_texture_t*>(find("picture")); }

    // Runs a function of the test script with the arguments set by `args`; the context holds the result.
    asIScriptContext* run(const char* name, const std::function<void(asIScriptContext*)>& args = {}) {
        asIScriptContext* c = host().get_free_context();
        EXPECT_GE(c->Prepare(host().find_function(name)), 0) << name;
        // Arguments can be set only after Prepare, which makes room for them on the context's
        // stack.
        if (args)
            args(c);
        EXPECT_EQ(c->Execute(), asEXECUTION_FINISHED) << name;
        return c;
    }
    uint32_t run_int(const char* name, uint32_t a) {
        return run(name, [&](asIScriptContext* c) { c->SetArgDWord(0, a); })->GetReturnDWord();
    }
    uint32_t run_int(const char* name, uint32_t a, uint32_t b) {
        return run(name, [&](asIScriptContext* c) { c->SetArgDWord(0, a), c->SetArgDWord(1, b); })->GetReturnDWord();
    }
    uint32_t by_name_in(uint32_t root, const std::string& name) {
        // The string is passed by address and must outlive the Execute call, which the caller's
        // reference ensures. The cast only drops const for SetArgObject; the script parameter is
        // itself const.
        return run("by_name_in", [&](asIScriptContext* c) { c->SetArgDWord(0, root), c->SetArgObject(1, (void*)&name); })
            ->GetReturnDWord();
    }
    uint32_t by_name(const std::string& name) {
        return run("by_name", [&](asIScriptContext* c) { c->SetArgObject(0, (void*)&name); })->GetReturnDWord();
    }
    // GetReturnObject points to an object the context owns and releases at its next use, so the
    // value is copied out at once. name_of does the same.
    float4 colour(uint32_t e) { return *static_cast<float4*>(run("colour", [&](asIScriptContext* c) { c->SetArgDWord(0, e); })->GetReturnObject()); }
    std::string name_of(uint32_t e) {
        return *static_cast<std::string*>(run("name_of", [&](asIScriptContext* c) { c->SetArgDWord(0, e); })->GetReturnObject());
    }
    void place(uint32_t e, float3 p) {
        run("place", [&](asIScriptContext* c) { c->SetArgDWord(0, e), c->SetArgFloat(1, p.x), c->SetArgFloat(2, p.y), c->SetArgFloat(3, p.z); });
    }
    void resize(uint32_t e, float w, float h) {
        run("resize", [&](asIScriptContext* c) { c->SetArgDWord(0, e), c->SetArgFloat(1, w), c->SetArgFloat(2, h); });
    }
    void picture_named(uint32_t e, const std::string& name) {
        run("picture", [&](asIScriptContext* c) { c->SetArgDWord(0, e), c->SetArgObject(1, (void*)&name); });
    }

    // An id that named an entity that is gone.
    static uint32_t stale_id() {
        // The entity exists just long enough to be given an id. The tests rely on that id not
        // naming a later entity.
        auto* e = new entity_t();
        const uint32_t id = e->id;
        delete e;
        return id;
    }

    std::unique_ptr<application_t> app_;
    // Declared after app_, so member destruction would also free the tree before the application.
    std::unique_ptr<entity_t, tree_deleter> root_;
};

TEST_F(EntityScriptFunctions, TheGroupHoldsItsTwentyTwoRowsInOrder) {
    std::vector<std::string> declarations;
    // The table holds rows of other groups as well, so they are filtered by group. A row may have
    // a null group, which is turned into an empty text because std::string cannot be built from
    // null.
    for (int32_t i = 0; i < script_function_count; ++i)
        if (std::string(script_function_table[i].group ? script_function_table[i].group : "") == "entity")
            declarations.push_back(script_function_table[i].declaration);
    // This must stop the test on failure, because the checks below index up to row 14.
    ASSERT_EQ(declarations.size(), 22u);
    EXPECT_EQ(declarations.front(), "float4x4 make_ortho(const float4x4& in)");
    // The table keeps the text as it was queued, spacing included, so these comparisons are exact.
    EXPECT_EQ(declarations[3], "int get_entity(int root, const string& in)");
    EXPECT_EQ(declarations[14], "void send_message(int receiver,int message,map& in param)");
    EXPECT_EQ(declarations.back(), "void set_texture_height(int entity_id,float height)");
}

TEST_F(EntityScriptFunctions, FindingByName) {
    EXPECT_EQ(by_name("label"), id("label"));
    EXPECT_EQ(by_name_in(0, "label"), by_name("label")) << "root 0 is the application's root scene";
    EXPECT_EQ(by_name_in(id("panel"), "label"), id("label"));
    EXPECT_EQ(by_name_in(id("panel"), "panel"), id("panel")) << "the root itself counts";
    EXPECT_EQ(by_name_in(id("panel"), "plain"), 0u) << "outside the subtree";
    EXPECT_EQ(by_name("nobody"), 0u);
    // A stale root is not treated like root 0: it finds nothing, although label exists in the root
    // scene.
    EXPECT_EQ(by_name_in(stale_id(), "label"), 0u);
    // Only the application's pointer is cleared. root_ still owns the tree, so label exists but
    // cannot be reached from a script.
    application->root_scene = nullptr;
    EXPECT_EQ(by_name("label"), 0u);
    EXPECT_EQ(by_name_in(0, "label"), 0u);
}

TEST_F(EntityScriptFunctions, WalkingTheTree) {
    // From panel, which has later siblings: its subtree in pre-order, and no further.
    run("walk", [&](asIScriptContext* c) { c->SetArgDWord(0, id("panel")); });
    asIScriptModule* m = host().engine->GetModule(nullptr);
    // For an object type the address is that of the array itself. walk resizes this same array
    // instead of replacing it, so the pointer stays good for the second walk.
    auto* walked = static_cast<CScriptArray*>(m->GetAddressOfGlobalVar(m->GetGlobalVarIndexByName("walked")));
    std::vector<uint32_t> got;
    for (asUINT i = 0; i < walked->GetSize(); ++i)
        got.push_back(*static_cast<uint32_t*>(walked->At(i)));
    EXPECT_EQ(got, (std::vector<uint32_t>{id("panel"), id("picture"), id("label")}));

    // The whole scene from its root.
    run("walk", [&](asIScriptContext* c) { c->SetArgDWord(0, id("root")); });
    EXPECT_EQ(walked->GetSize(), 9u);

    // Ends of the tree.
    EXPECT_EQ(run_int("child", id("label")), 0u);
    EXPECT_EQ(run_int("child", id("panel")), id("picture"));
    EXPECT_EQ(run_int("next", id("grown")), 0u);
    EXPECT_EQ(run_int("next", id("picture")), id("label"));
    EXPECT_EQ(run_int("prev", id("panel")), 0u);
    EXPECT_EQ(run_int("prev", id("label")), id("picture"));
    EXPECT_EQ(run_int("parent", id("root")), 0u);
    EXPECT_EQ(run_int("parent", id("label")), id("panel"));
    // Outside root's subtree the walk goes on past it and ends at the top of the tree.
    EXPECT_EQ(run_int("next_po", id("grown"), id("panel")), 0u);
    // plain lies outside panel and has no child, so the walk steps to its next sibling, sleeper.
    // The root given stops the walk only when a climb arrives at it, as happens from label, the
    // last child of panel.
    EXPECT_EQ(run_int("next_po", id("plain"), id("panel")), id("sleeper"));
}

TEST_F(EntityScriptFunctions, ActivationFollowsTheParent) {
    // activate_at_startup is false for sleeper, so activating the root in SetUp passed it by, and
    // its child with it.
    EXPECT_FALSE(find("sleeper")->is_active());
    EXPECT_FALSE(run_int("switch_on", id("sleeper_child"))) << "its parent is inactive";
    EXPECT_FALSE(find("sleeper_child")->is_active());
    // The parent here is the scene root, which is active, so the same call now succeeds.
    EXPECT_TRUE(run_int("switch_on", id("sleeper")));
    EXPECT_TRUE(find("sleeper_child")->is_active()) << "children come along";
    EXPECT_FALSE(run_int("switch_off", id("sleeper")));
    EXPECT_FALSE(find("sleeper_child")->is_active());
}

TEST_F(EntityScriptFunctions, NamesAreAllTheSame) {
    // The same fixed text comes back for a live entity, for 0 and for a stale id, so a script
    // cannot use it to tell entities apart.
    for (uint32_t e : {id("panel"), id("listener"), 0u, stale_id()})
        EXPECT_EQ(name_of(e), "sukka") << e;
    // This only checks that both calls finish without a script exception.
    run("quiet");
}

TEST_F(EntityScriptFunctions, GuiPlacementLastsUntilTheNextActivation) {
    // Argument 0 is the entity and 1 to 4 are red, green, blue and alpha, so four different values
    // would reveal a swapped channel.
    const float4 c = *static_cast<float4*>(run("colour_round_trip", [&](asIScriptContext* x) {
                                              x->SetArgDWord(0, id("label"));
                                              x->SetArgFloat(1, 0.25f), x->SetArgFloat(2, 0.5f);
                                              x->SetArgFloat(3, 0.75f), x->SetArgFloat(4, 1.0f);
                                          })->GetReturnObject());
    EXPECT_EQ(c, (float4{0.25f, 0.5f, 0.75f, 1.0f}));
    place(id("label"), {5, 6, 7});
    EXPECT_EQ(gui("label")->get_position(), (float3{5, 6, 7}));
    // A script bool takes one byte, hence SetArgByte.
    run("show", [&](asIScriptContext* x) { x->SetArgDWord(0, id("label")), x->SetArgByte(1, 0); });
    EXPECT_FALSE(gui("label")->is_visible());
    EXPECT_EQ(colour(id("panel")), (float4{0.1f, 0.2f, 0.3f, 0.4f}));

    // The script changed only the live state and not the properties, so a new activation brings
    // the properties back. The scene gives label no colour, which makes the white below the
    // default.
    gui("label")->deactivate();
    gui("label")->activate(false);
    EXPECT_EQ(colour(id("label")), (float4{1, 1, 1, 1})) << "the colour property again";
    EXPECT_EQ(gui("label")->get_position(), (float3{0, 0, 0}));
    EXPECT_TRUE(gui("label")->is_visible());
}

TEST_F(EntityScriptFunctions, TextureSizeAndTexture) {
    resize(id("picture"), 10, 20);
    EXPECT_EQ(picture()->get_width(), 10.0f);
    EXPECT_EQ(picture()->get_height(), 20.0f);
    // No such texture exists: the name is still taken over as the current one while the texture
    // pointer becomes null, so the element does not go on showing the old picture.
    picture_named(id("picture"), "textures/nowhere");
    EXPECT_EQ(picture()->current_texture, stringhash("textures/nowhere"));
    EXPECT_EQ(picture()->texture.get(), nullptr);

    picture()->deactivate();
    picture()->activate(false);
    // 64 is the width in the scene text; the script's 10 is gone, and so is the unknown texture
    // name.
    EXPECT_EQ(picture()->get_width(), 64.0f);
    EXPECT_EQ(picture()->current_texture, stringhash("textures/a"));
}

TEST_F(EntityScriptFunctions, AnInitScriptsWidthIsUndoneByTheActivationThatRunsIt) {
    // Activation copies the colour, runs grow, which sets width 500 and black, and then copies the
    // width property, 8, over the 500. The black survives because nothing writes the colour after
    // the script.
    auto* grown = static_cast<gui_texture_t*>(find("grown"));
    EXPECT_EQ(grown->get_width(), 8.0f) << "the width is taken from the property after the script";
    EXPECT_EQ(grown->get_color(), (float4{0, 0, 0, 1})) << "the colour was copied before it";
}

TEST_F(EntityScriptFunctions, MessagesArriveAtOnceWithTheMap) {
    json_object_t params;
    params.get_or_add(stringhash("speed")).set_int(3);
    script_map_t map = script_map_t::of(&params);
    auto* listener = static_cast<script_message_probe_t*>(find("listener"));
    run("tell", [&](asIScriptContext* c) {
        c->SetArgDWord(0, id("listener"));
        // A script names a message by the hash of its text, passed as an int.
        c->SetArgDWord(1, stringhash("pause").value);
        c->SetArgObject(2, &map);
    });
    ASSERT_EQ(listener->messages.size(), 1u);
    EXPECT_EQ(listener->messages[0], stringhash("pause"));
    // The address is the same although tell takes its map by value: copies of a script map refer
    // to the one JSON object and do not duplicate it.
    EXPECT_EQ(listener->parameters[0], &params);
    // The flag is set by the base class, so the message was acted on before the script call
    // returned.
    EXPECT_TRUE(listener->flags & entity_flag_paused);

    // A map that refers to no object reaches the entity as a null parameter pointer, so handlers
    // must expect null.
    script_map_t none;
    run("tell", [&](asIScriptContext* c) {
        c->SetArgDWord(0, id("listener"));
        c->SetArgDWord(1, stringhash("resume").value);
        c->SetArgObject(2, &none);
    });
    ASSERT_EQ(listener->messages.size(), 2u);
    EXPECT_EQ(listener->parameters[1], nullptr);
    EXPECT_FALSE(listener->flags & entity_flag_paused);
}

TEST_F(EntityScriptFunctions, HandlesThatNameNothingOrTheWrongClassDoNothing) {
    // Everything as it was before the calls.
    auto snapshot = [&] {
        // Everything goes into one flat list of floats, so a single comparison at the end covers
        // position, colour, visibility, activity, texture size and texture name.
        std::vector<float> s;
        for (const char* n : {"panel", "label", "picture"}) {
            gui_elem_t* g = gui(n);
            s.insert(s.end(), {g->get_position().x, g->get_color().x, float(g->is_visible()), float(g->is_active())});
        }
        s.insert(s.end(), {picture()->get_width(), picture()->get_height(), float(picture()->current_texture.value)});
        for (const char* n : {"plain", "sleeper"})
            s.push_back(float(find(n)->is_active()));
        return s;
    };
    const std::vector<float> before = snapshot();
    struct handle_t {
        const char* what;
        uint32_t id;
        bool gui, texture; // what the handle names
    } handles[] = {{"0", 0, false, false},
                   {"a deleted entity", stale_id(), false, false},
                   {"an id never given", 0x7FFFFFF0u, false, false},
                   {"not a GUI element", id("plain"), false, false},
                   {"a GUI element but no texture", id("label"), true, false}};
    for (const handle_t& h : handles) {
        SCOPED_TRACE(h.what);
        EXPECT_EQ(run_int("child", h.id), h.gui ? 0u : 0u);
        // plain and label are real entities and have parents; the other handles give 0.
        EXPECT_EQ(run_int("parent", h.id) != 0, h.id == id("plain") || h.gui);
        // The tree and activation functions work on any entity, so for plain and label they would
        // rightly have an effect. Only the handles that name nothing go through this block.
        if (!h.gui && h.id != id("plain")) {
            EXPECT_EQ(run_int("next", h.id), 0u);
            EXPECT_EQ(run_int("prev", h.id), 0u);
            EXPECT_EQ(run_int("next_po", h.id, id("root")), 0u);
            EXPECT_EQ(run_int("next_po", id("panel"), h.id), 0u) << "as the root";
            EXPECT_FALSE(run_int("switch_off", h.id));
            EXPECT_FALSE(run_int("switch_on", h.id));
            // Root 0 means the application's root scene, where label would be found, so a stale id
            // takes its place.
            EXPECT_EQ(by_name_in(h.id == 0 ? stale_id() : h.id, "label"), 0u);
            run("tell", [&](asIScriptContext* c) {
                script_map_t none;
                // The map dies when this lambda ends, before Execute runs. That is allowed because
                // tell takes it by value and SetArgObject makes the context's own copy.
                c->SetArgDWord(0, h.id), c->SetArgDWord(1, stringhash("deactivate").value), c->SetArgObject(2, &none);
            });
        }
        // plain joins in here: it is an entity but no GUI element, so its colour reads as all
        // zeros and the setters must leave everything alone.
        if (!h.gui) {
            EXPECT_EQ(colour(h.id), (float4{0, 0, 0, 0}));
            place(h.id, {99, 99, 99});
            run("show", [&](asIScriptContext* c) { c->SetArgDWord(0, h.id), c->SetArgByte(1, 0); });
            run("colour_round_trip", [&](asIScriptContext* c) {
                c->SetArgDWord(0, h.id);
                for (asUINT i = 1; i <= 4; ++i)
                    c->SetArgFloat(i, 0.5f);
            });
        }
        // These run for all five handles. label is the interesting one: it passes as a GUI element
        // but is no texture, so size and texture must still be refused.
        resize(h.id, 3, 3);
        picture_named(h.id, "textures/other");
    }
    EXPECT_EQ(snapshot(), before);
}

TEST_F(EntityScriptFunctions, MakeOrthoTurnsTowardTheCameraRayAndKeepsThePosition) {
    auto ortho = [&](const float4x4& m) {
        return *static_cast<float4x4*>(run("ortho", [&](asIScriptContext* c) { c->SetArgObject(0, (void*)&m); })->GetReturnObject());
    };
    float4x4 m = float4x4::identity_matrix();
    m.translation() = {10, 0, 10};
    const float4x4 r = ortho(m);
    EXPECT_EQ(r.translation(), (float3{10, 0, 10}));
    // Row 2 becomes the position scaled to length one: (10, 0, 10) has length 14.142, which gives
    // 0.7071, 0 and 0.7071.
    EXPECT_NEAR(r.m[2][0], 0.70710678f, 1e-6f);
    EXPECT_NEAR(r.m[2][1], 0.0f, 1e-6f);
    EXPECT_NEAR(r.m[2][2], 0.70710678f, 1e-6f);
    // Rows 0 and 1 are not turned along, so the result is no pure rotation: row 0 and row 2 are no
    // longer at right angles.
    EXPECT_EQ(r.row(0), (float4{1, 0, 0, 0}));
    EXPECT_EQ(r.row(1), (float4{0, 1, 0, 0}));

    // (0, 0, 25) scales to (0, 0, 1), which is row 2 of the identity matrix already.
    m.translation() = {0, 0, 25};
    EXPECT_EQ(ortho(m), m) << "straight ahead nothing turns";
}

} // namespace
