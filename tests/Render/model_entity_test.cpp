/*
 * Runs model_t and modelanim_t through scenes built from JSON text and checks their animation
 * state, node matrices and place in the render world's list. The fixture loads three small models
 * under one level before a test and drops them afterwards; between these steps a test builds an
 * entity tree, activates it, sends JSON messages and runs updates by hand. The tests share the
 * globals render_state and game_clock, so the fixture sets both up and clears them again. Expected
 * times are counted in updates of 1/60 s, and the arm's X position shows which animation time was
 * posed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Core/binary_stream.h"
#include "Core/property_types.h"
#include "Core/scene_loader.h"
#include "Json/json_text.h"
#include "Render/game_link.h"
#include "Render/model_entity.h"
#include "Render/model_file.h"
#include "Render/render_state.h"
#include "Render/resources.h"
#include "support/model_load.h"

namespace {

// The test models are all loaded under this level, so one release_resources(test_level) drops them
// together.
constexpr uint32_t test_level = 3;
// The time one update adds at rate 1 with no stage clock: 30 updates make 0.5 s.
constexpr float dt = 1.0f / 60.0f;

// Node 1 ("arm") of the test models moves along X with the animations: "walk" from 0 to 2 over 2 s,
// "run" from 10 to 11 over 1 s, "autoloop-anim" (only in "models/looper") from 0 to 1 over 1 s.
model_file_animation_t moving_x(const char* name, float from, float length) {
    // The arm moves one unit per second, so its X minus `from` is the animation time in seconds:
    // "run" at 0.5 s puts it at 10.5.
    model_file_animation_t a;
    a.name = name;
    a.rate = 1.0f;
    a.length = length;
    model_file_track_t t;
    t.node = 1;
    // The end point needs a key too, hence <=: a length of 2 gives three keys, at from, from + 1
    // and from + 2.
    for (int k = 0; k <= int(length); ++k)
        t.positions.push_back({from + float(k), 0, 0});
    // One key each for rotation and scale keeps both constant, so only the translation can change.
    t.rotations = {{0, 0, 0, 1}};
    t.scales = {{1, 1, 1}};
    a.tracks.push_back(t);
    return a;
}

// The ASSERT at the end returns from this helper only; a failed load is recorded, but the calling
// test goes on.
void load_test_model(const char* name, std::vector<model_file_animation_t> animations) {
    model_file_t file;
    file.nodes.resize(2);
    file.nodes[0].name = "root";
    file.nodes[0].subtree = 2;
    file.nodes[1].name = "arm";
    file.nodes[1].parent = 0;
    // Must be read before the next line moves the vector away.
    file.has_animations = !animations.empty();
    file.animations = std::move(animations);
    load_model_file(stringhash(name), file, test_level);
    ASSERT_NE(qor3d::find_model(stringhash(name)), nullptr) << name;
}

// The fixture owns the render state through app_ and the entity trees through roots_; the pointers
// that scene() and model() hand out are borrowed and end with TearDown.
class ModelEntityTest : public testing::Test {
protected:
    void SetUp() override {
        app_ = std::make_unique<render_state_t>();
        render_state = app_.get();
        game_clock = nullptr;
        load_test_model("models/walker", {moving_x("walk", 0, 2), moving_x("run", 10, 1)});
        load_test_model("models/looper", {moving_x("autoloop-anim", 0, 1), moving_x("walk", 0, 2)});
        load_test_model("models/still", {});
    }
    // The order matters: an active model takes itself off the render world's list when it is
    // destroyed, so the trees go first, while app_ still exists. The global pointer is cleared
    // last, once its target is gone.
    void TearDown() override {
        roots_.clear();
        game_clock = nullptr;
        qor3d::release_resources(test_level);
        app_.reset();
        render_state = nullptr;
    }

    // Returns null after recording a failure, so callers check the result before using it. The
    // tree stays in roots_ until TearDown, even when a test is done with it and deactivates it.
    entity_t* scene(const std::string& text) {
        entity_t* root = create_from_text(text);
        EXPECT_NE(root, nullptr) << text;
        if (root)
            roots_.push_back(std::unique_ptr<entity_t, tree_deleter>(root));
        return root;
    }
    // An active model_t of that model with the extra properties given.
    model_t* model(const std::string& object, const std::string& more = "") {
        // `more` is spliced in as raw JSON members without a leading comma: "child": {...} gives
        // {"model_t": {"object": "models/walker", "child": {...}}}.
        entity_t* e = scene(R"({"model_t": {"object": ")" + object + "\"" + (more.empty() ? "" : ", " + more) + "}}");
        if (!e)
            return nullptr;
        e->activate(false);
        return static_cast<model_t*>(e);
    }

    // Updates go through the tree, so calling this on a model also runs a modelanim_t child, after
    // its parent.
    static void updates(entity_t* e, int n) {
        for (int i = 0; i < n; ++i)
            e->update_tree();
    }
    // The parsed parameters live only until this function returns. A result of 0 is expected also
    // for messages the entity ignores for want of a text name.
    static void send(entity_t* e, const char* message, const std::string& params) {
        std::unique_ptr<json_object_t> p = json_parse_text(params);
        ASSERT_NE(p, nullptr) << params;
        EXPECT_EQ(e->handle_message(stringhash(message), p.get()), 0);
    }
    // The local matrix holds the pose as the animation wrote it, before any parent or entity
    // transform.
    static float arm_x(model_t* m) { return m->model.nodes[1].local_matrix.translation().x; }
    // The world matrix adds the entity's placement, and can lag behind the local one until an
    // update recomputes it.
    static float arm_world_x(model_t* m) { return m->model.nodes[1].world_matrix.translation().x; }

    // The list holds pointers to the model member, not to the entity. Counting exactly one means
    // that a model entered twice fails a check that it is listed.
    bool listed(model_t* m) const {
        const auto& models = app_->render_world.models;
        return std::count(models.begin(), models.end(), &m->model) == 1;
    }

    // A root may have children, so the whole tree is destroyed rather than the root alone.
    struct tree_deleter {
        void operator()(entity_t* e) const { destroy_tree(e); }
    };
    // Declared before roots_, so that it also outlives the trees when the members are destroyed in
    // reverse order.
    std::unique_ptr<render_state_t> app_;
    std::vector<std::unique_ptr<entity_t, tree_deleter>> roots_;
};

TEST_F(ModelEntityTest, PropertiesInOrderWithDefaults) {
    struct row {
        const char* name;
        uint32_t type;
    };
    const row model_rows[] = {{"object", property_mesh}, {"is_static", property_bool},
                              {"grayscaleness_in_foreground", property_float}};
    const row anim_rows[] = {{"anim_name", property_stringhash}, {"anim_rate", property_float},
                             {"anim_loop", property_bool}};
    // The count travels with the pointer because the two row arrays differ in type only by name
    // and lose their length here.
    struct table {
        const entity_metaobject_t* meta;
        const row* rows;
        size_t count;
    } tables[] = {{model_t::get_factory(), model_rows, std::size(model_rows)},
                  {modelanim_t::get_factory(), anim_rows, std::size(anim_rows)}};
    for (const table& t : tables) {
        EXPECT_EQ(t.meta->base, entity_t::get_factory());
        // Stops the test on a mismatch, so that property_at is not asked for an index past the
        // end.
        ASSERT_EQ(t.meta->property_count(), t.count);
        for (uint32_t i = 0; i < t.count; ++i) {
            EXPECT_EQ(t.meta->property_at(i)->name_hash, stringhash(t.rows[i].name)) << t.rows[i].name;
            EXPECT_EQ(t.meta->property_at(i)->type_id, t.rows[i].type) << t.rows[i].name;
            EXPECT_EQ(t.meta->property_at(i)->hint, nullptr) << t.rows[i].name; // anim_name is hashed as written
        }
    }

    // Built directly, without a scene or an object name, so these are the constructor's values.
    model_t m;
    EXPECT_TRUE(m.model.nodes.empty());
    EXPECT_EQ(m.is_static, 1);
    EXPECT_EQ(m.grayscaleness_in_foreground, 1.0f);
    EXPECT_EQ(m.rate, 1.0f);
    EXPECT_EQ(m.state, model_anim_stopped);
    EXPECT_EQ(m.last_world_change, 0xFFFFFFFFu);
    EXPECT_EQ(m.get_model_nodes(), &m.model);
    modelanim_t a;
    EXPECT_EQ(a.anim_name.value, 0u);
    EXPECT_EQ(a.anim_rate, 0.0f);
    EXPECT_EQ(a.anim_loop, 0);
    EXPECT_EQ(a.get_model_nodes(), nullptr);

    // The object name loses its extension on reading: "models/walker.sph" binds the record loaded
    // as "models/walker".
    entity_t* root = scene(R"({"model_t": {"object": "models/walker.sph", "is_static": false,
        "grayscaleness_in_foreground": 0.25, "child": {"modelanim_t": {"anim_name": "Walk.Anim", "anim_rate": 2,
        "anim_loop": true}}}})");
    ASSERT_NE(root, nullptr);
    auto* read = static_cast<model_t*>(root);
    EXPECT_EQ(read->model.model, stringhash("models/walker"));
    EXPECT_EQ(read->model.nodes.size(), 2u);
    EXPECT_EQ(read->is_static, 0);
    EXPECT_EQ(read->grayscaleness_in_foreground, 0.25f);
    auto* anim = static_cast<modelanim_t*>(root->first_child);
    EXPECT_EQ(anim->anim_name, stringhash("Walk.Anim"));
    EXPECT_EQ(anim->anim_rate, 2.0f);
    EXPECT_EQ(anim->anim_loop, 1);
    EXPECT_FALSE(listed(read)); // built, not active
}

// The animation state machine of model_t: messages and updates, then the state, A and B.
TEST_F(ModelEntityTest, ModelStateMachine) {
    // A step sends its message first, if it has one, and then runs its updates; a message with 0
    // updates leaves the new animation at time 0.
    struct step {
        const char* params; // an "animate" message, or null for updates
        int updates;
    };
    // Expected times follow from the update count. 75 updates of looping "run" are 1.25 s, which
    // wraps at its 1 s length to 0.25 s, or 15 * dt; 150 updates of "walk" without loop are 2.5 s,
    // held at 2.
    struct row {
        const char* what;
        std::vector<step> steps;
        int8_t state;
        const char* a;
        float time_a;
        // Null where no fade is running at the end; B is then not checked.
        const char* b;
        // A fade of 0.25 s lasts 15 updates. After 20, B has become A and keeps its own time, so
        // that row expects 20 * dt in time_a.
        float time_b;
        // Multiplies the time step. At -1, 30 updates lead from 0 to -0.5, which wraps to 1.5 in
        // the 2 s "walk" when looping and is held at 0 when not.
        float rate = 1.0f;
    } rows[] = {
        {"a blend while stopped starts at once from 0",
         {{R"({"anim name": "walk", "anim loop": false, "anim blend time": 0.5})", 0}, {nullptr, 6}},
         model_anim_playing, "walk", 6 * dt, nullptr, 0},
        {"without a blend time it starts at once",
         {{R"({"anim name": "walk", "anim loop": true})", 0}, {nullptr, 30}, {R"({"anim name": "run"})", 0}},
         model_anim_playing, "run", 0, nullptr, 0},
        {"a blend time while playing fades; A runs on from its time",
         {{R"({"anim name": "walk", "anim loop": true})", 0}, {nullptr, 30},
          {R"({"anim name": "run", "anim loop": true, "anim blend time": 1})", 0}, {nullptr, 12}},
         model_anim_fading, "walk", 42 * dt, "run", 12 * dt},
        {"during a fade B becomes A at its time and a new fade starts",
         {{R"({"anim name": "walk", "anim loop": true})", 0}, {nullptr, 30},
          {R"({"anim name": "run", "anim loop": true, "anim blend time": 1})", 0}, {nullptr, 12},
          {R"({"anim name": "walk", "anim blend time": 2})", 0}},
         model_anim_fading, "run", 12 * dt, "walk", 0},
        {"at the fade's end B plays on in the same update",
         {{R"({"anim name": "walk", "anim loop": true})", 0},
          {R"({"anim name": "run", "anim loop": true, "anim blend time": 0.25})", 0}, {nullptr, 20}},
         model_anim_playing, "run", 20 * dt, nullptr, 0},
        {"an int blend time counts as seconds",
         {{R"({"anim name": "walk"})", 0}, {R"({"anim name": "run", "anim blend time": 1})", 0}, {nullptr, 3}},
         model_anim_fading, "walk", 3 * dt, "run", 3 * dt},
        {"stop_animation stops where it is",
         {{R"({"anim name": "walk", "anim loop": true})", 0}, {nullptr, 10},
          {R"({"anim name": "stop_animation", "anim blend time": 1})", 0}, {nullptr, 10}},
         model_anim_stopped, "walk", 10 * dt, nullptr, 0},
        {"a non-looping animation holds its last pose, still playing",
         {{R"({"anim name": "walk", "anim loop": false})", 0}, {nullptr, 150}}, model_anim_playing, "walk", 2.0f,
         nullptr, 0},
        {"a looping one wraps", {{R"({"anim name": "run", "anim loop": true})", 0}, {nullptr, 75}},
         model_anim_playing, "run", 15 * dt, nullptr, 0},
        {"a negative rate runs backwards and wraps", {{R"({"anim name": "walk", "anim loop": true})", 0}, {nullptr, 30}},
         model_anim_playing, "walk", 1.5f, nullptr, 0, -1.0f},
        {"a negative rate without loop holds at 0", {{R"({"anim name": "walk"})", 0}, {nullptr, 30}},
         model_anim_playing, "walk", 0.0f, nullptr, 0, -1.0f},
        {"an unknown looping animation stays at 0", {{R"({"anim name": "fly", "anim loop": true})", 0}, {nullptr, 30}},
         model_anim_playing, "fly", 0.0f, nullptr, 0},
        {"a missing anim loop reads false", {{R"({"anim name": "walk"})", 0}, {nullptr, 150}}, model_anim_playing,
         "walk", 2.0f, nullptr, 0},
        {"without a text anim name nothing changes",
         {{R"({"anim name": "walk", "anim loop": true})", 0}, {R"({"anim loop": false})", 0},
          {R"({"anim name": 5, "anim blend time": 1})", 0}, {nullptr, 6}},
         model_anim_playing, "walk", 6 * dt, nullptr, 0},
    };
    // A fresh model for each row, so no state carries over from the one before.
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        model_t* m = model("models/walker");
        ASSERT_NE(m, nullptr);
        m->rate = r.rate;
        for (const step& s : r.steps) {
            if (s.params)
                send(m, "animate", s.params);
            updates(m, s.updates);
        }
        EXPECT_EQ(m->state, r.state);
        EXPECT_EQ(m->animation_a, stringhash(r.a));
        EXPECT_NEAR(m->time_a, r.time_a, 1e-4f);
        if (r.b) {
            EXPECT_EQ(m->animation_b, stringhash(r.b));
            EXPECT_NEAR(m->time_b, r.time_b, 1e-4f);
        }
        // An unknown name such as "fly" supplies no length to wrap the time by, and the pose must
        // still be a finite number.
        EXPECT_TRUE(std::isfinite(arm_x(m)));
        m->deactivate();
    }
}

TEST_F(ModelEntityTest, AnimationsPoseTheNodes) {
    model_t* m = model("models/walker", R"("initial_local_matrix": {"p": [100, 0, 0], "r": [0, 0, 0], "s": [1, 1, 1]})");
    ASSERT_NE(m, nullptr);
    // Activation alone has placed the root: no update has run yet.
    EXPECT_EQ(m->model.nodes[0].world_matrix.translation(), float3(100, 0, 0)); // the root on the entity
    send(m, "animate", R"({"anim name": "walk", "anim loop": true})");
    updates(m, 30);
    EXPECT_NEAR(arm_x(m), 0.5f, 1e-4f);
    // The entity's 100 plus the arm's local 0.5.
    EXPECT_NEAR(arm_world_x(m), 100.5f, 1e-4f);

    // Fading: A and B blended by the elapsed share.
    send(m, "animate", R"({"anim name": "run", "anim loop": true, "anim blend time": 1})");
    updates(m, 30); // walk at 1.0, run at 10.5, half way
    // Half of the 1 s blend has passed: 0.5 * 1.0 + 0.5 * 10.5 = 5.75.
    EXPECT_NEAR(arm_x(m), 5.75f, 1e-3f);
}

TEST_F(ModelEntityTest, WorldMatricesFollowAMoveOrANewPoseOnly) {
    model_t* m = model("models/walker");
    ASSERT_NE(m, nullptr);
    // Without this the update still owed after activation would fall in the five below and carry
    // the new pose into the world matrices.
    updates(m, 1); // the first update places the nodes
    // The pose is written while the message is handled, so arm_x can be read without an update. X
    // at 1.5 s lies midway between the keys 1 and 2.
    send(m, "set anim frame", R"({"anim name": "walk", "anim time": 1.5})");
    EXPECT_EQ(m->state, model_anim_stopped);
    EXPECT_NEAR(arm_x(m), 1.5f, 1e-4f); // posed once, with looping off
    updates(m, 5);
    EXPECT_EQ(arm_world_x(m), 0.0f); // nothing moved: the world matrices wait
    EXPECT_EQ(m->state, model_anim_stopped);
    m->set_local_matrix(matrix_from_position_rotation_scale({0, 7, 0}, {0, 0, 0}, {1, 1, 1}));
    updates(m, 1);
    // The move makes the update recompute the world matrices, and the pose set earlier arrives
    // with it.
    EXPECT_NEAR(arm_world_x(m), 1.5f, 1e-4f);
    EXPECT_EQ(m->model.nodes[1].world_matrix.translation().y, 7.0f);

    // A missing "anim time" reads 0; without a text name nothing happens.
    send(m, "set anim frame", R"({"anim name": "walk"})");
    EXPECT_EQ(arm_x(m), 0.0f);
    send(m, "set anim frame", R"({"anim time": 1})");
    // Had the time of 1 been applied, the arm would be at 1.
    EXPECT_EQ(arm_x(m), 0.0f);

    // A playing animation recomputes them every update.
    send(m, "animate", R"({"anim name": "walk"})");
    updates(m, 6);
    EXPECT_NEAR(arm_world_x(m), 0.1f, 1e-4f);
    // Other messages are the entity's.
    send(m, "pause", "{}");
    EXPECT_TRUE(m->flags & entity_flag_paused);
}

// The scale reaches both the model and its modelanim_t child: 30 updates at 1/3 give 0.5 / 3 s,
// and a null clock means full speed.
TEST_F(ModelEntityTest, TimeRunsAtTheStagesEnemyTimeScale) {
    game_clock_t stage;
    stage.time_scale = 1.0f / 3.0f;
    stage.replay_speed = 5.0f; // not the models'
    struct row {
        game_clock_t* stage;
        float expected;
    } rows[] = {{&stage, 0.5f / 3.0f}, {nullptr, 0.5f}};
    for (const row& r : rows) {
        game_clock = r.stage;
        // The child starts "run" by itself on activation. Its anim_rate is left out and stays 0,
        // yet its time runs at normal speed.
        model_t* m = model("models/walker", R"("child": {"modelanim_t": {"anim_name": "run", "anim_loop": true}})");
        ASSERT_NE(m, nullptr);
        auto* anim = static_cast<modelanim_t*>(m->first_child);
        send(m, "animate", R"({"anim name": "walk", "anim loop": true})");
        updates(m, 30);
        EXPECT_NEAR(m->time_a, r.expected, 1e-4f);
        EXPECT_NEAR(anim->time_a, r.expected, 1e-4f);
        m->deactivate();
    }
    // The clock is a local of this test, and the trees are destroyed only later in TearDown, so
    // the global must let go of it here.
    game_clock = nullptr;
}

TEST_F(ModelEntityTest, AutoloopAnimationLoopsFromActivation) {
    model_t* m = model("models/looper", R"("grayscaleness_in_foreground": 0.25)");
    ASSERT_NE(m, nullptr);
    // No message was sent: activation found an animation named "autoloop-anim" in the model and
    // started it.
    EXPECT_EQ(m->state, model_anim_playing);
    EXPECT_EQ(m->animation_a, stringhash("autoloop-anim"));
    EXPECT_TRUE(m->loop_a);
    EXPECT_EQ(m->model.object_marker.x, 0.75f); // 1 - grayscaleness
    updates(m, 90);
    // 90 updates are 1.5 s, wrapped once at the length of 1 s.
    EXPECT_NEAR(m->time_a, 0.5f, 1e-4f);
    EXPECT_NEAR(arm_x(m), 0.5f, 1e-4f);

    // Deactivation forgets A; reactivation starts the loop again from 0.
    send(m, "animate", R"({"anim name": "walk"})");
    m->deactivate();
    EXPECT_EQ(m->animation_a.value, 0u);
    m->activate_now(false);
    EXPECT_EQ(m->animation_a, stringhash("autoloop-anim"));
    EXPECT_EQ(m->time_a, 0.0f);

    // A model without animations has nothing to start, so activation leaves it stopped.
    model_t* still = model("models/still");
    ASSERT_NE(still, nullptr);
    EXPECT_EQ(still->state, model_anim_stopped);
    updates(still, 3);
    EXPECT_EQ(still->state, model_anim_stopped);
}

// modelanim_t plays one animation of its parent model.
TEST_F(ModelEntityTest, ModelanimStateMachine) {
    // The differences from model_t show in these rows: an animation without loop ends in the
    // stopped state instead of holding while playing, and "stop_animation" has no special meaning.
    struct row {
        const char* what;
        // Members placed inside the child's braces; the animation they name starts on activation,
        // before the message is sent.
        const char* child;
        const char* message;
        int updates;
        int8_t state;
        const char* a;
        // Unlike model_t, a looping modelanim_t does not wrap its stored time: 150 updates leave
        // 2.5 although "walk" is 2 s long. Without loop the time stops at 2.
        float time_a;
        const char* b;
    } rows[] = {
        {"a non-looping animation ends", R"("anim_name": "walk")", nullptr, 150, model_anim_stopped, "walk", 2.0f,
         nullptr},
        {"a looping one runs on", R"("anim_name": "walk", "anim_loop": true)", nullptr, 150, model_anim_playing, "walk",
         2.5f, nullptr},
        {"a name the model lacks stays stopped", R"("anim_name": "fly")", nullptr, 10, model_anim_stopped, nullptr, 0,
         nullptr},
        {"no name stays stopped", R"("anim_rate": 3)", nullptr, 10, model_anim_stopped, nullptr, 0, nullptr},
        {"a blend while stopped starts at once", R"("anim_name": "fly")",
         R"({"anim name": "run", "anim blend time": 1})", 6, model_anim_playing, "run", 6 * dt, nullptr},
        {"a blend while playing fades", R"("anim_name": "walk", "anim_loop": true)",
         R"({"anim name": "run", "anim blend time": 1})", 6, model_anim_fading, "walk", 6 * dt, "run"},
        {"stop_animation is just a name here", R"("anim_name": "walk", "anim_loop": true)",
         R"({"anim name": "stop_animation", "anim loop": true})", 6, model_anim_playing, "stop_animation", 6 * dt,
         nullptr},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        model_t* m = model("models/walker", std::string(R"("child": {"modelanim_t": {)") + r.child + "}}");
        ASSERT_NE(m, nullptr);
        auto* anim = static_cast<modelanim_t*>(m->first_child);
        if (r.message)
            send(anim, "animate", r.message);
        updates(m, r.updates);
        EXPECT_EQ(anim->state, r.state);
        EXPECT_EQ(anim->animation_a, stringhash(r.a));
        EXPECT_NEAR(anim->time_a, r.time_a, 1e-4f);
        if (r.b) {
            EXPECT_EQ(anim->animation_b, stringhash(r.b));
        }
        m->deactivate();
    }
}

// Where model_t turns B into A when a new fade begins, modelanim_t keeps A and its time and only
// replaces B, starting the blend again from 0.
TEST_F(ModelEntityTest, ModelanimFadeRestartsTowardsTheNewAnimation) {
    model_t* m = model("models/walker", R"("child": {"modelanim_t": {"anim_name": "walk", "anim_loop": true}})");
    ASSERT_NE(m, nullptr);
    auto* anim = static_cast<modelanim_t*>(m->first_child);
    send(anim, "animate", R"({"anim name": "run", "anim blend time": 1})");
    updates(m, 12);
    send(anim, "animate", R"({"anim name": "walk", "anim loop": true, "anim blend time": 0.5})");
    EXPECT_EQ(anim->state, model_anim_fading);
    EXPECT_EQ(anim->animation_a, stringhash("walk")); // A is kept
    EXPECT_NEAR(anim->time_a, 12 * dt, 1e-4f);
    EXPECT_EQ(anim->animation_b, stringhash("walk"));
    EXPECT_EQ(anim->time_b, 0.0f);
    EXPECT_EQ(anim->blend_elapsed, 0.0f);
    // The 0.5 s fade takes 30 updates, so B has become A for the last ten; its time counts from
    // the second message, giving 40 * dt.
    updates(m, 40); // the fade ends and B plays on
    EXPECT_EQ(anim->state, model_anim_playing);
    EXPECT_NEAR(anim->time_a, 40 * dt, 1e-4f);
    // Its pose wins over the parent's: the child updates after it.
    EXPECT_NEAR(arm_x(m), 40 * dt, 1e-4f);
    // The child's pose reaches the world matrices within the same update, although the parent has
    // already had its turn.
    EXPECT_NEAR(arm_world_x(m), 40 * dt, 1e-4f);
}

TEST_F(ModelEntityTest, ModelanimUnderAnotherParentDoesNothing) {
    // A folder_t has no model nodes to offer, so neither activation nor an explicit "animate"
    // makes time run.
    entity_t* root = scene(R"({"folder_t": {"child": {"modelanim_t": {"anim_name": "walk"}}}})");
    ASSERT_NE(root, nullptr);
    auto* anim = static_cast<modelanim_t*>(root->first_child);
    root->activate(false);
    updates(root, 5);
    send(anim, "animate", R"({"anim name": "walk"})");
    updates(root, 5);
    EXPECT_EQ(anim->time_a, 0.0f);

    // An unbound parent model: nothing to pose.
    model_t* m = model("models/missing", R"("child": {"modelanim_t": {"anim_name": "walk"}})");
    // This name is never loaded. The entity is still created, with an empty node list, and its
    // child stays stopped.
    ASSERT_NE(m, nullptr);
    auto* child = static_cast<modelanim_t*>(m->first_child);
    updates(m, 5);
    EXPECT_EQ(child->state, model_anim_stopped);
    EXPECT_EQ(child->time_a, 0.0f);
}

TEST_F(ModelEntityTest, InTheRenderWorldExactlyWhileActiveAndBound) {
    model_t* m = model("models/walker");
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(listed(m));
    m->deactivate();
    EXPECT_FALSE(listed(m));
    m->activate_now(false);
    EXPECT_TRUE(listed(m));

    // Copies are outside the render world until they are activated.
    std::unique_ptr<entity_t> copy(model_t::get_factory()->clone(*m));
    auto* c = static_cast<model_t*>(copy.get());
    EXPECT_EQ(c->model.nodes.size(), 2u);
    EXPECT_FALSE(listed(c));
    // The source is active at this moment, but that state is not copied.
    EXPECT_FALSE(c->is_active());
    c->activate(true);
    EXPECT_TRUE(listed(c)) << "the copy starts inactive, so its activation lists it";
    c->deactivate();
    EXPECT_FALSE(listed(c));
    EXPECT_TRUE(listed(m));
    std::unique_ptr<entity_t> reflected(m->clone());
    auto* r = static_cast<model_t*>(reflected.get());
    EXPECT_EQ(r->model.model, stringhash("models/walker"));
    EXPECT_FALSE(listed(r));
    r->activate_now(false);
    EXPECT_TRUE(listed(r));
    // The original and the second copy; the first copy was deactivated above.
    EXPECT_EQ(app_->render_world.models.size(), 2u);

    // Destroyed while active: it leaves the list.
    reflected.reset();
    copy.reset();
    EXPECT_EQ(app_->render_world.models.size(), 1u);
    EXPECT_TRUE(listed(m));

    // An unbound model stays out and skips its updates.
    model_t* missing = model("models/missing");
    ASSERT_NE(missing, nullptr);
    EXPECT_TRUE(missing->model.nodes.empty());
    // The wanted name is kept although nothing was bound to it.
    EXPECT_EQ(missing->model.model, stringhash("models/missing"));
    EXPECT_FALSE(listed(missing));
    send(missing, "animate", R"({"anim name": "walk"})");
    updates(missing, 3);
    // The message is accepted, but the skipped updates add no time.
    EXPECT_EQ(missing->time_a, 0.0f);
    EXPECT_EQ(missing->last_world_change, 0xFFFFFFFFu);
}

// A model whose level is released while it is active keeps animating and showing what it bound (it holds
// its animations and meshes by reference) until its next activation binds it to nothing.
TEST_F(ModelEntityTest, AModelReleasedWhileActiveKeepsWhatItShowsUntilItBindsAgain) {
    model_t* m = model("models/walker");
    ASSERT_NE(m, nullptr);
    send(m, "animate", R"({"anim name": "walk", "anim loop": true})");
    updates(m, 15);
    qor3d::release_resources(test_level);
    // Makes sure the record is really gone, so that the poses below can come only from what the
    // model holds.
    ASSERT_EQ(qor3d::model_record(stringhash("models/walker")), nullptr);
    updates(m, 15);
    EXPECT_NEAR(arm_x(m), 0.5f, 1e-4f);
    EXPECT_TRUE(listed(m));
    // "run" had not been played before the release: the model holds its whole set of animations,
    // not just the current one. 30 updates put the arm at 10 + 0.5.
    send(m, "animate", R"({"anim name": "run"})");
    updates(m, 30);
    EXPECT_NEAR(arm_x(m), 10.5f, 1e-4f);

    m->deactivate();
    m->activate(false);
    EXPECT_FALSE(listed(m));
    EXPECT_TRUE(m->model.nodes.empty());
    EXPECT_EQ(m->model.animations, nullptr);
}

// A model released after the document was read binds to nothing at activation and is not listed, so
// its deactivation leaves nothing behind.
TEST_F(ModelEntityTest, AModelReleasedBeforeActivationStaysOut) {
    // Uses scene() because model() would activate at once, and the release has to come between
    // reading and activation.
    entity_t* e = scene(R"({"model_t": {"object": "models/walker"}})");
    ASSERT_NE(e, nullptr);
    auto* m = static_cast<model_t*>(e);
    // Reading the object property already bound the nodes; activation looks the model up again and
    // empties them when the record is gone.
    ASSERT_EQ(m->model.nodes.size(), 2u);
    qor3d::release_resources(test_level);
    e->activate(false);
    EXPECT_TRUE(m->model.nodes.empty());
    EXPECT_FALSE(listed(m));
    EXPECT_TRUE(app_->render_world.models.empty());
    e->deactivate();
    EXPECT_TRUE(app_->render_world.models.empty());

    // Loaded again: a property binds it again, and the next activation lists it.
    load_test_model("models/walker", {moving_x("walk", 0, 2)});
    // Binds by hand, as reading the object property would, so that the activation that follows
    // starts from a bound model.
    ASSERT_TRUE(qor3d::bind_model(m->model, stringhash("models/walker")));
    e->activate(false);
    EXPECT_TRUE(listed(m));
}

} // namespace
