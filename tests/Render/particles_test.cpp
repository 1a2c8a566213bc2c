/*
 * Checks particle systems by building them from short JSON texts, activating them, stepping them
 * with update_tree and comparing particles, bounds, spaces and flags with worked figures. The
 * fixture supplies what a system reaches through globals: the render state with its render world,
 * the stage hooks and clock, the virtual screen, the locale and the generator state. test_stage_t
 * plays the running stage, so attractors, time scales and hits can be tested, and
 * message_receiver_t logs what a hit sends out. Trees made through the fixture are destroyed
 * before the render state that lists their render objects.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Core/locale.h"
#include "Core/property_types.h"
#include "Core/random.h"
#include "Core/scene.h"
#include "Core/scene_loader.h"
#include "Render/camera_state.h"
#include "Render/game_link.h"
#include "Render/particles.h"
#include "Render/render_state.h"

namespace {

// An entity that notes the messages it is sent, in order, across all of them.
struct received_t {
    // Hash of the receiving entity's name, which tells the entries of several receivers apart.
    stringhash receiver;
    stringhash message;
    // False when the sender passed a null params pointer, as a particle hit does.
    bool with_params;
};
// Global because the receivers are created by the loader and hold no pointer to the test. SetUp
// empties it, and a test with several phases has to clear it between them.
std::vector<received_t> received;

class message_receiver_t : public entity_t {
    KD_ENTITY_CLASS(message_receiver_t)
public:
    int handle_message(const stringhash& message, message_params_t* params) override {
        // Logged before the base class acts, with the base result passed on, so the logging leaves
        // the entity's ordinary handling of the message unchanged.
        received.push_back({name, message, params != nullptr});
        return entity_t::handle_message(message, params);
    }
};

KD_ENTITY_FACTORY(message_receiver_t, entity_t, "Icons\\entity.png") {}

// Particles that outlive every test's steps, unless a test says otherwise.
constexpr const char* long_life = R"("particle_desc.fadein_time": 100)";

float4x4 translation(float x, float y, float z) {
    float4x4 m = float4x4::identity_matrix();
    m.translation() = {x, y, z};
    return m;
}

// The stage being played as the game shows it to the renderer: a scene whose entities the stage hooks
// find by name, its clock, and its answer to a hit (false without a probe).
class test_stage_t : public scene_t, public game_clock_t {
    KD_ENTITY_CLASS(test_stage_t)
public:
    // Receives point, radius and damage, and returns true for a hit. Empty until a test assigns
    // it, and it may be replaced between two updates.
    std::function<bool(const float3&, float, float)> damage_probe;
};

KD_ENTITY_FACTORY(test_stage_t, scene_t, nullptr) {}

// Does not own the stage; the fixture's roots_ does. It has to be reset before or together with
// the tree's destruction, or the two hooks below would follow a dangling pointer in the next test.
test_stage_t* playing = nullptr;

// Installed as a stage hook. It answers null when no stage is played or no entity has that name,
// and both cases leave a system with attractor_id 0.
entity_t* find_in_stage(stringhash name) { return playing ? playing->find_by_name_hash(name) : nullptr; }

// The probe is tested before the call because calling an empty std::function throws. Without a
// stage or a probe the answer is a miss.
bool damage_in_stage(const float3& point, float radius, float damage) {
    return playing && playing->damage_probe && playing->damage_probe(point, radius, damage);
}

// The game camera's virtual screen: V, and W its inverse.
void set_virtual3d_to_world(virtual_screen_t& screen, const float4x4& v) {
    // Both directions have to change together: emission in SCREEN space takes world positions into
    // virtual3d space through W, and the particles are placed back in the world through V. A stale
    // inverse would put newborn particles in the wrong place.
    screen.virtual3d_to_world_matrix = v;
    screen.world_to_virtual3d_matrix.invert(v);
}

// An application for the render world, no stage, no camera, a known generator state and camera
// snapshot; the global pointers are put back afterwards.
class Particles : public testing::Test {
protected:
    // The render state has to exist before a test activates a system, because activation enters
    // the system's object in render_world. The fixed seed makes the random spreads the same in
    // each run, whatever tests ran before.
    void SetUp() override {
        app_ = std::make_unique<render_state_t>();
        render_state = app_.get();
        leave_stage();
        stage_hooks = {find_in_stage, damage_in_stage};
        virtual_screen = nullptr;
        current_locale = nullptr;
        random_seed = 4242;
        qor3d::reset_camera_state();
        received.clear();
    }
    // The trees go first: a system that is still active leaves the render world when it is
    // deleted, so app_ and render_state must still stand then. Afterwards the globals are cleared,
    // including a virtual_screen that may point at a camera local to a test that ended early on a
    // failed ASSERT.
    void TearDown() override {
        roots_.clear();
        leave_stage();
        stage_hooks = {};
        virtual_screen = nullptr;
        current_locale = nullptr;
        app_.reset();
        render_state = nullptr;
        qor3d::reset_camera_state();
    }

    // A tree from text JSON, deleted at the end of the test.
    entity_t* tree(const std::string& text) {
        // A failed load is reported here with its text, but EXPECT does not end the test. Null is
        // therefore returned, and callers have to ASSERT on it before using the result.
        entity_t* root = create_from_text(text);
        EXPECT_NE(root, nullptr) << text;
        if (root)
            roots_.push_back(std::unique_ptr<entity_t, tree_deleter>(root));
        return root;
    }
    // Wraps the properties as {"class": {properties}}, so they are given without the outer braces.
    // The cast is unchecked: cls has to name particle_system_t or a class derived from it.
    particle_system_t* system(const std::string& properties, const char* cls = "particle_system_t") {
        entity_t* e = tree(std::string(R"({")") + cls + R"(": {)" + properties + "}}");
        return e ? static_cast<particle_system_t*>(e) : nullptr;
    }
    // A stage scene with these children, made the stage being played and activated.
    test_stage_t* stage(const std::string& children) {
        // Children are written as "class": {properties} pairs. The same class may appear several
        // times as a key, and each occurrence becomes a child of its own, as with the two message
        // receivers in the collision test.
        entity_t* e = tree(R"({"test_stage_t": {"child": {)" + children + "}}}");
        if (!e)
            return nullptr;
        // The stage and its clock are set before activation because a system looks its attractor
        // up by name through the stage hook while it is being activated. In the opposite order
        // attractor_id would stay 0.
        playing = static_cast<test_stage_t*>(e);
        game_clock = playing;
        e->activate(false);
        return playing;
    }
    // No stage is being played.
    static void leave_stage() {
        // Drops the pointers without destroying anything, so the stage's entities can still be
        // updated afterwards. Tests use this to see how a system behaves outside play.
        playing = nullptr;
        game_clock = nullptr;
    }
    static particle_system_t* find_system(entity_t* root, const char* name) {
        entity_t* e = root->find_by_name(name);
        // The class is checked before the cast, so a name that belongs to another kind of entity
        // gives null instead of a wrong pointer.
        return e && e->is_kind_of(particle_system_t::static_class_index()) ? static_cast<particle_system_t*>(e) : nullptr;
    }
    size_t listed(const qor3d::renderobject_t* o) const {
        // Counts instead of searching, so that an object entered twice shows up as 2. The pointer
        // is compared but not followed, which lets a test ask about an object that has already
        // been deleted.
        const auto& objects = app_->render_world.objects;
        return size_t(std::count(objects.begin(), objects.end(), o));
    }
    // One update; the number of particles it added (none die in the tests that ask).
    static int emitted(particle_system_t* s) {
        // The difference of two list sizes: a particle dying in the same update would cancel a
        // birth, which is why callers use lives far longer than their steps.
        const size_t before = s->object.particles.size();
        s->update_tree();
        return int(s->object.particles.size()) - int(before);
    }

    // Lets unique_ptr own a root while destroy_tree does the deleting.
    struct tree_deleter {
        void operator()(entity_t* e) const { destroy_tree(e); }
    };
    std::unique_ptr<render_state_t> app_;
    // Declared after app_, so the trees would be destroyed before the render state even if
    // TearDown had not cleared them.
    std::vector<std::unique_ptr<entity_t, tree_deleter>> roots_;
};

// ---- properties

TEST_F(Particles, PropertiesInOrderWithDefaults) {
    const entity_metaobject_t* meta = particle_system_t::get_factory();
    ASSERT_EQ(meta->base, entity_t::get_factory());
    EXPECT_EQ(particle_system_loc_t::get_factory()->base, meta);
    struct row {
        const char* name;
        uint32_t type;
    };
    // Pins names, types and positions together. The checks further down use positions from this
    // table, 1 for the texture and 36 and 49 for the two enums, so a property inserted in the
    // middle means moving those numbers too.
    const row expected[] = {
        {"particle_desc.material", property_stringhash},
        {"particle_desc.texture", property_stringhash},
        {"particle_desc.spawn_freq", property_float},
        {"particle_desc.emitter_lifespan", property_int},
        {"particle_desc.emitterbox_size", property_float3},
        {"particle_desc.particle_size_min", property_float},
        {"particle_desc.particle_size_max", property_float},
        {"particle_desc.particle_size_velocity", property_float},
        {"particle_desc.particle_size_damping", property_float},
        {"particle_desc.rotation_default_min", property_angle},
        {"particle_desc.rotation_default_max", property_angle},
        {"particle_desc.rotation_speed_min", property_angle},
        {"particle_desc.rotation_speed_max", property_angle},
        {"particle_desc.rotation_speed_damping", property_float},
        {"particle_desc.velocity_min", property_float},
        {"particle_desc.velocity_max", property_float},
        {"particle_desc.velocity_damping", property_float},
        {"particle_desc.velocity_mask", property_float3},
        {"particle_desc.wind", property_float3},
        {"particle_desc.gravity", property_float},
        {"particle_desc.spawn_angle", property_angle},
        {"particle_desc.global_color", property_color4f},
        {"particle_desc.color_random_min", property_color4f},
        {"particle_desc.color_random_max", property_color4f},
        {"particle_desc.fadein_time", property_float},
        {"particle_desc.fadeout_time", property_float},
        {"particle_desc.maradjonugy_time", property_float},
        {"particle_desc.lifetime_randomness", property_float},
        {"particle_desc.tilecount_horizontal", property_int},
        {"particle_desc.tilecount_vertical", property_int},
        {"particle_desc.anim_default_min", property_float},
        {"particle_desc.anim_default_max", property_float},
        {"particle_desc.anim_speed", property_float},
        {"particle_desc.size_anim_start", property_float2},
        {"particle_desc.size_anim_end", property_float2},
        {"particle_desc.size_anim_speed", property_float},
        {"particle_desc.size_anim_loop", property_enum},
        {"particle_desc.color_anim_start", property_color4f},
        {"particle_desc.color_anim_end", property_color4f},
        {"particle_desc.color_anim_duration", property_float},
        {"particle_desc.inherit_emitter_velocity", property_float},
        {"particle_desc.sorting", property_bool},
        {"particle_desc.autorotate", property_bool},
        {"particle_desc.HACKFLAGS", property_int},
        {"particle_desc.attractor_entity", property_string},
        {"particle_desc.attractor_strength", property_float},
        {"particle_desc.soft_fade_depth", property_float},
        {"particle_desc.player_particle", property_bool},
        {"z_sort_shift", property_float},
        {"space", property_enum},
        {"preemit_framecount", property_int},
        {"collision_params.collider", property_bool},
        {"collision_params.minden_ennedik", property_float},
        {"collision_params.size_multiplier", property_float},
        {"collision_params.damage", property_float},
        {"collision_params.message", property_stringhash},
        {"collision_params.receivers", property_stringlist},
    };
    // Has to be an ASSERT: the loops below index `expected` with the metaobject's count and would
    // read past its end if the two differed.
    ASSERT_EQ(meta->property_count(), std::size(expected));
    for (uint32_t i = 0; i < meta->property_count(); ++i) {
        EXPECT_EQ(meta->property_at(i)->name_hash, stringhash(expected[i].name)) << expected[i].name;
        EXPECT_EQ(meta->property_at(i)->type_id, expected[i].type) << expected[i].name;
    }
    // Only the texture is a resource path.
    for (uint32_t i = 0; i < meta->property_count(); ++i)
        EXPECT_EQ(meta->property_at(i)->hint != nullptr,
                  i == 1 || expected[i].type == property_enum) << expected[i].name;
    // An enum's hint is an array of labels indexed by the enum's value. Index 2 matches
    // size_anim_pingpong, which the document further down sets with the number 2.
    EXPECT_STREQ(static_cast<label_hint_t>(meta->property_at(36)->hint)[2], "PINGPONG");
    EXPECT_STREQ(static_cast<label_hint_t>(meta->property_at(49)->hint)[3], "GUI");

    const entity_metaobject_t* loc = particle_system_loc_t::get_factory();
    // Nine textures, in the order in which the class declares its properties. The tenth language
    // index in the localisation test has no entry here and falls back to English.
    const char* languages[] = {"texture_eng", "texture_ger", "texture_spa", "texture_ita", "texture_fre",
                               "texture_por", "texture_brz", "texture_jap", "texture_chi"};
    ASSERT_EQ(loc->property_count(), std::size(languages));
    for (uint32_t i = 0; i < loc->property_count(); ++i) {
        EXPECT_EQ(loc->property_at(i)->name_hash, stringhash(languages[i]));
        EXPECT_EQ(loc->property_at(i)->type_id, uint32_t(property_stringhash));
        EXPECT_EQ(loc->property_at(i)->hint, nullptr); // hashed as written
    }

    // Built directly, without the loader and without activation, so these are the values that a
    // document leaves in place when it does not mention a property.
    particle_system_t s;
    const particle_desc_t& d = s.particle_desc;
    EXPECT_EQ(d.material, stringhash("particle.mtl"));
    EXPECT_EQ(d.texture.value, 0u);
    EXPECT_EQ(d.spawn_freq, 5.0f);
    EXPECT_EQ(d.emitter_lifespan, 1);
    EXPECT_EQ(d.emitterbox_size, float3(0, 0, 0));
    EXPECT_EQ(d.particle_size_min, 5.0f);
    EXPECT_EQ(d.particle_size_max, 10.0f);
    // Angles are kept in radians. Exact comparison works because the expectation performs the same
    // float division by 57.295776 as the default does; another way of converting could differ in
    // the last bit.
    EXPECT_EQ(d.rotation_speed_min, -10.0f / 57.295776f);
    EXPECT_EQ(d.rotation_speed_max, 1.0f / 57.295776f);
    EXPECT_EQ(d.velocity_min, 100.0f);
    EXPECT_EQ(d.velocity_mask, float3(1, 1, 1));
    EXPECT_EQ(d.spawn_angle, 90.0f / 57.295776f);
    EXPECT_EQ(d.global_color, float4(1, 1, 1, 1));
    // Only the sum is pinned here. Other tests build on it: with fadein_time raised to 100 the
    // remaining two phases add 2 seconds, which gives the life of 102 seconds they expect.
    EXPECT_EQ(d.fadein_time + d.fadeout_time + d.maradjonugy_time, 3.0f);
    EXPECT_EQ(d.lifetime_randomness, 1.0f);
    EXPECT_EQ(d.tilecount_horizontal, 1);
    EXPECT_EQ(d.size_anim_start, float2(1, 1));
    EXPECT_EQ(d.size_anim_loop, size_anim_none);
    EXPECT_EQ(d.color_anim_duration, 1.0f);
    EXPECT_EQ(s.space, particle_space_world);
    EXPECT_EQ(s.collision_params.minden_ennedik, 1.0f);
    EXPECT_EQ(s.collision_params.damage, 1.0f);
    // The render object reads its parameters through this pointer, so it has to point into the
    // same system. The clone test checks that a copy points at its own description and not at the
    // source's.
    EXPECT_EQ(s.object.desc, &s.particle_desc);
    EXPECT_EQ(s.object.quad_stream.stride, 48u);
    EXPECT_EQ(s.object.direction_stream.stride, 12u);
    EXPECT_EQ(s.object.quad_stream.vertex_count, 0u); // dynamic
    EXPECT_EQ(s.get_model_nodes(), nullptr);

    // Documents give degrees; texture paths are normalised, material names hashed as written.
    particle_system_t* read = system(R"("particle_desc.rotation_speed_min": -90, "particle_desc.spawn_angle": 30,
        "particle_desc.texture": "Textures/Fx/Smoke.DDS", "particle_desc.material": "Fx.mtl",
        "particle_desc.size_anim_loop": 2, "space": 1, "collision_params.receivers": ["a", "b"],
        "collision_params.message": "hit", "particle_desc.player_particle": true, "z_sort_shift": 3)");
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->particle_desc.rotation_speed_min, -90.0f / 57.295776f);
    EXPECT_EQ(read->particle_desc.spawn_angle, 30.0f / 57.295776f);
    // Lower case and without the extension, so differently spelled paths to one texture give one
    // hash. The material on the next line keeps its capitals and its extension.
    EXPECT_EQ(read->particle_desc.texture, stringhash("textures/fx/smoke"));
    EXPECT_EQ(read->particle_desc.material, stringhash("Fx.mtl"));
    EXPECT_EQ(read->particle_desc.size_anim_loop, size_anim_pingpong);
    // The JSON true arrives as the integer 1.
    EXPECT_EQ(read->particle_desc.player_particle, 1);
    EXPECT_EQ(read->space, particle_space_local);
    EXPECT_EQ(read->z_sort_shift, 3.0f);
    EXPECT_EQ(read->collision_params.message, stringhash("hit"));
    EXPECT_EQ(read->collision_params.receivers, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(read->particle_desc.sprite_frames.size(), 1u); // built at post-load
}

// ---- emission over steps

TEST_F(Particles, EmissionTable) {
    // The carried remainder starts at 1 and grows by spawn_freq in an emitting step; its whole
    // part is emitted and the fraction stays. With 0.5 that gives 1.5, emit 1, keep 0.5; then 1.0,
    // emit 1, keep 0; then 0.5, emit none; then 1.0, emit 1. A lifespan of N emits in N + 1 steps,
    // so 0 still gives one step, and a negative one has no end.
    struct row {
        const char* what;
        const char* properties;
        std::vector<int> emitted; // per update
    } rows[] = {
        {"half a particle a step", R"("particle_desc.spawn_freq": 0.5, "particle_desc.emitter_lifespan": -1)",
         {1, 1, 0, 1, 0, 1, 0, 1}},
        {"lifespan 0 emits in one step", R"("particle_desc.spawn_freq": 2, "particle_desc.emitter_lifespan": 0)",
         {3, 0, 0}},
        {"the default lifespan emits in two", R"("particle_desc.spawn_freq": 2)", {3, 2, 0, 0}},
        {"lifespan 3 emits in four", R"("particle_desc.spawn_freq": 1, "particle_desc.emitter_lifespan": 3)",
         {2, 1, 1, 1, 0, 0}},
        {"a negative lifespan never ends", R"("particle_desc.spawn_freq": 1.5, "particle_desc.emitter_lifespan": -4)",
         {2, 2, 1, 2, 1, 2, 1, 2, 1, 2}},
        {"no frequency: the first step's one", R"("particle_desc.spawn_freq": 0, "particle_desc.emitter_lifespan": -1)",
         {1, 0, 0}},
        {"a negative frequency: the remainder runs down", R"("particle_desc.spawn_freq": -2)", {0, 0, 0}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        // The long life keeps deaths out of the counts. A negative frequency takes the remainder
        // from 1 to -1 in the first step, so it does not reach a whole particle.
        particle_system_t* s = system(std::string(r.properties) + ", " + long_life);
        ASSERT_NE(s, nullptr);
        s->activate(false);
        for (size_t i = 0; i < r.emitted.size(); ++i) {
            // Cleared before the update, so a mark seen afterwards was set by this very step and
            // is not left over from an earlier one. With lifespan 0 the mark is expected after the
            // first update already, although that update emitted three particles.
            s->flags &= ~entity_flag_stop_requested;
            EXPECT_EQ(emitted(s), r.emitted[i]) << "update " << i;
            // The stop-requested mark follows every step that ends without emission.
            EXPECT_EQ((s->flags & entity_flag_stop_requested) != 0, !s->object.emitting) << "update " << i;
            if (!s->object.particles.empty()) {
                // Checked while particles live even if emission has ended, because an owner that
                // removed the entity at this point would cut its particles off.
                EXPECT_FALSE(s->is_finished()) << "update " << i; // particles live
            }
        }
    }
}

// A system takes the room of its balance of births and deaths when it starts, so a running system
// never grows its list (a steady frame takes nothing from the heap).
TEST_F(Particles, ARunningSystemKeepsTheRoomItStartedWith) {
    // The phases add up to 1 second and the random factor shortens a life to between half of that
    // and the whole, so at 90 births a second about 67 particles live on average, well under the
    // room for 92.
    particle_system_t* s = system(
        R"("particle_desc.spawn_freq": 1.5, "particle_desc.emitter_lifespan": -1, "particle_desc.fadein_time": 0.2,)"
        R"( "particle_desc.maradjonugy_time": 0.5, "particle_desc.fadeout_time": 0.3,)"
        R"( "particle_desc.lifetime_randomness": 0.5)");
    ASSERT_NE(s, nullptr);
    s->activate(false);
    // Read after activation, which is where the room is taken. An update that reallocated the list
    // would change the capacity compared at the end.
    const size_t room = s->object.particles.capacity();
    EXPECT_EQ(room, expected_live_particles(s->particle_desc));
    size_t most = 0;
    // 600 steps are 10 seconds, ten times the longest life, so births and deaths have long been in
    // balance when the loop ends.
    for (int i = 0; i < 600; ++i) {
        s->update_tree();
        most = std::max(most, s->object.particles.size());
    }
    // Guards the capacity check below: a system that emitted almost nothing would keep its room
    // without proving anything.
    EXPECT_GT(most, 50u);
    EXPECT_EQ(s->object.particles.capacity(), room);

    // The finite rows agree with freq x (60 x life + 1) + 1, rounded down, with negative inputs
    // taken as 0: 1.5 x 61 + 1 = 92.5 gives 92, and a life of -5 gives 2 x 1 + 1 = 3. NaN and 0 x
    // infinity come out as 1, and huge or infinite results stop at particle_limit, so no bad
    // parameter asks for unbounded memory.
    struct {
        float spawn_freq, life;
        size_t expected;
    } cases[] = {{1.5f, 1.0f, 92},       {0.0f, 3.0f, 1},      {-2.0f, 3.0f, 1},
                 {2.0f, -5.0f, 3},       {1e9f, 1.0f, particle_limit}, {NAN, 1.0f, 1},
                 {INFINITY, 0.0f, particle_limit}, {0.0f, INFINITY, 1}, {1.0f, INFINITY, particle_limit}};
    for (const auto& c : cases) {
        particle_desc_t d;
        d.spawn_freq = c.spawn_freq;
        d.fadein_time = c.life;
        // The whole life goes into one phase, with the other two cleared so that their defaults do
        // not add to it.
        d.maradjonugy_time = d.fadeout_time = 0.0f;
        EXPECT_EQ(expected_live_particles(d), c.expected) << c.spawn_freq << " " << c.life;
    }
}

TEST_F(Particles, StopThenStartRestartsAFullLifespanWithTheParticlesContinuing) {
    particle_system_t* s = system(std::string(R"("particle_desc.spawn_freq": 1, "particle_desc.emitter_lifespan": 2, )") +
                                  long_life);
    ASSERT_NE(s, nullptr);
    s->activate(false);
    // One from the remainder that activation sets and one from the frequency.
    EXPECT_EQ(emitted(s), 2);
    EXPECT_EQ(s->handle_message("stop", nullptr), 0);
    EXPECT_FALSE(s->object.emitting);
    EXPECT_EQ(emitted(s), 0);
    EXPECT_NE(s->flags & entity_flag_stop_requested, 0u);
    // Taken after the stopped update, so the five updates below account for the whole change in
    // this particle's life.
    const float oldest = s->object.particles[0].life;

    EXPECT_EQ(s->handle_message("start", nullptr), 0);
    EXPECT_TRUE(s->object.emitting);
    // The full lifespan again, not what was left when the stop came. The remainder is not
    // refilled, unlike at activation, so the first step after the restart emits 1 and not 2.
    EXPECT_EQ(s->object.emission_steps_left, 2);
    std::vector<int> steps;
    for (int i = 0; i < 5; ++i)
        steps.push_back(emitted(s));
    EXPECT_EQ(steps, (std::vector<int>{1, 1, 1, 0, 0}));
    // Two from before the stop and three after the restart: the restart adds to the list and does
    // not clear it.
    EXPECT_EQ(s->object.particles.size(), 5u);
    EXPECT_NEAR(s->object.particles[0].life, oldest - 5.0f / 60.0f, 1e-4f); // never restarted

    // request_stop ends emission the same way; other messages reach the entity.
    s->handle_message("start", nullptr);
    // Emission was restarted just above, so a false `emitting` can come only from this call and
    // not from the lifespan that ran out in the loop.
    s->request_stop();
    EXPECT_FALSE(s->object.emitting);
    EXPECT_EQ(s->handle_message("pause", nullptr), 0);
    EXPECT_NE(s->flags & entity_flag_paused, 0u);
}

TEST_F(Particles, PreemissionRunsItsStepsInTheFirstUpdate) {
    // With one birth a step and the remainder's extra one, n steps leave n + 1 particles: 30 give
    // 31, and the single step of the second update gives 32. Counts of 1, 0 and below behave
    // alike, because the first update runs at least one step.
    struct row {
        int32_t preemit;
        size_t first, second; // particles after the first and second update
        float steps;          // steps the first particle has lived after the first update
    } rows[] = {{30, 31, 32, 30}, {2, 3, 4, 2}, {1, 2, 3, 1}, {0, 2, 3, 1}, {-5, 2, 3, 1}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.preemit);
        particle_system_t* s = system(R"("particle_desc.spawn_freq": 1, "particle_desc.emitter_lifespan": -1, )" +
                                      std::string(long_life) + R"(, "preemit_framecount": )" + std::to_string(r.preemit));
        ASSERT_NE(s, nullptr);
        s->activate(false);
        s->update_tree();
        ASSERT_EQ(s->object.particles.size(), r.first);
        // The first particle is simulated in the step that emits it, so after 30 steps it has lost
        // 30/60 of a second from its 102.
        EXPECT_NEAR(s->object.particles[0].life, 102.0f - r.steps / 60.0f, 1e-3f);
        s->update_tree();
        EXPECT_EQ(s->object.particles.size(), r.second);
    }

    // A count beyond an hour of steps runs an hour.
    particle_system_t* s = system(R"("particle_desc.spawn_freq": 0, "particle_desc.emitter_lifespan": -1, )" +
                                  std::string(long_life) + R"(, "preemit_framecount": 2000000000)");
    ASSERT_NE(s, nullptr);
    s->activate(false);
    // The count is cut to the limit at activation, before a step runs. Without the cut, this count
    // would keep the first update in its loop for two billion steps.
    EXPECT_EQ(s->steps, particle_preemit_limit);
    s->update_tree();
    ASSERT_EQ(s->object.particles.size(), 1u);
    // One update took 60 seconds off the life. The tolerance is wide because the value is the
    // result of thousands of small float subtractions, which add up their rounding.
    EXPECT_NEAR(s->object.particles[0].life, 102.0f - 60.0f, 0.05f);
    // Pre-emission happens once per activation: after the first update the system is back to one
    // step an update.
    EXPECT_EQ(s->steps, 1);
}

TEST_F(Particles, FinishedOnlyOnceNotEmittingAndEveryParticleHasDied) {
    // Three steps of life (0.05 s), emission in one step.
    particle_system_t* s = system(R"("particle_desc.spawn_freq": 1, "particle_desc.emitter_lifespan": 0,
        "particle_desc.fadein_time": 0, "particle_desc.fadeout_time": 0, "particle_desc.maradjonugy_time": 0.05)");
    ASSERT_NE(s, nullptr);
    s->activate(false);
    // No particle exists yet at this point, but the system still emits; an empty list alone must
    // not count as finished.
    EXPECT_FALSE(s->is_finished());
    s->update_tree();
    EXPECT_FALSE(s->object.emitting);
    EXPECT_EQ(s->object.particles.size(), 2u);
    EXPECT_FALSE(s->is_finished());
    int updates = 0;
    // The bound of 10 keeps a system that does not finish from hanging the test run; the count
    // after the loop then fails instead.
    while (!s->is_finished() && updates < 10) {
        s->update_tree();
        ++updates;
    }
    EXPECT_TRUE(s->object.particles.empty());
    // The emitting update was the first of the three steps of life, so two more end it.
    EXPECT_EQ(updates, 2);

    // fade_out_particles shortens every life to fadeout_time x lifetime_randomness.
    particle_system_t* f = system(R"("particle_desc.spawn_freq": 3, "particle_desc.fadeout_time": 2,
        "particle_desc.lifetime_randomness": 0.25)");
    ASSERT_NE(f, nullptr);
    f->activate(false);
    f->update_tree();
    // The lives begin at 4 seconds times a factor from 0.25 to 1, hence at least 1 second, and one
    // step takes off 1/60. They are all still above 2 x 0.25 = 0.5, so the cut must bring them to
    // exactly that.
    f->fade_out_particles();
    ASSERT_EQ(f->object.particles.size(), 4u);
    for (const particle_t& p : f->object.particles)
        EXPECT_EQ(p.life, 0.5f);
}

// ---- one particle against the formulas

// The sixteen generator values from a state, and their u.
struct draws_t {
    // The order is part of what is tested, because a particle uses up sixteen values in a fixed
    // sequence: 0 and 1 the tilt and its sign, 2 to 4 the place in the box, 5 the turn, 6 speed, 7
    // rotation, 8 rotation speed, 9 size, 10 frame, 11 life, 12 to 15 colour. One draw more or
    // less would shift everything after it.
    uint32_t r[16];
    explicit draws_t(uint32_t seed) {
        for (uint32_t& v : r)
            v = seed = random_step(seed);
    }
    // The low 16 bits scaled to 0..1 with both ends included: 65535 / 65535 gives exactly 1. A
    // value picked between a minimum and a maximum can therefore hit the maximum.
    float u(int i) const { return float(r[i] & 0xFFFF) / 65535.0f; }
};

// Turns v about k by splitting it: the part along k stays, and the part across it is mixed with
// its perpendicular by cosine and sine. k has to be of unit length, while v keeps whatever length
// it has.
float3 rotated(const float3& v, const float3& k, float angle) {
    const float3 par = k * dot(k, v);
    const float3 perp = v - par;
    return par + perp * std::cos(angle) + cross(k, perp) * std::sin(angle);
}

// The tolerance is relative for expected components beyond 1 in size and absolute below that, so a
// component near 0 is not held to an impossible precision.
void expect_near3(const float3& a, const float3& b, float tolerance, const char* what) {
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(a[i], b[i], tolerance * std::max(1.0f, std::fabs(b[i]))) << what << " [" << i << "]";
}

TEST_F(Particles, OneParticleFromAFixedSeed) {
    // The cone's tilt needs an axis perpendicular to the emitter's Z. It is built by dropping the
    // component of the normalised Z that is smallest in size, so each row makes another component
    // the smallest, and the last row settles a tie.
    struct row {
        const char* what;
        float3 z_axis;
        int across; // the component of n set to 0 in the perpendicular axis
    } rows[] = {
        {"x smallest", {0.1f, 0.6f, -0.8f}, 0},
        {"y smallest", {0.7f, -0.2f, 0.5f}, 1},
        {"z smallest", {0.3f, -0.9f, 0.05f}, 2},
        {"x and y tie: y", {0.0f, 0.0f, 2.0f}, 1},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        particle_system_t* s = system(R"("particle_desc.emitterbox_size": [4, 6, 8], "particle_desc.spawn_angle": 60,
            "particle_desc.velocity_min": 10, "particle_desc.velocity_max": 50, "particle_desc.velocity_mask": [1, 0.5, 2],
            "particle_desc.rotation_default_min": -30, "particle_desc.rotation_default_max": 90,
            "particle_desc.rotation_speed_min": 10, "particle_desc.rotation_speed_max": 20,
            "particle_desc.particle_size_min": 2, "particle_desc.particle_size_max": 3,
            "particle_desc.particle_size_velocity": 0.5, "particle_desc.tilecount_horizontal": 4,
            "particle_desc.tilecount_vertical": 2, "particle_desc.anim_default_min": 0.25,
            "particle_desc.anim_default_max": 0.75, "particle_desc.anim_speed": 1,
            "particle_desc.lifetime_randomness": 0.5, "particle_desc.fadein_time": 2,
            "particle_desc.color_random_min": [0.1, 0.2, 0.3, 0.4], "particle_desc.color_random_max": [0.9, 0.7, 0.5, 0.6],
            "particle_desc.inherit_emitter_velocity": 0.5)");
        ASSERT_NE(s, nullptr);
        s->activate(false);
        const particle_desc_t& d = s->particle_desc;

        // Scaled and skewed on purpose: the X axis is about 2.06 long and Z is not of unit length,
        // so a missing length factor in position, speed or size would show up.
        float4x4 m;
        m.axis(0) = {2, 0.5f, 0};
        m.axis(1) = {-0.5f, 2, 0};
        m.axis(2) = r.z_axis;
        m.translation() = {10, 20, 30};
        m.m[3][3] = 1;

        const uint32_t seed = 987654321;
        // Set right before the emission, so that the sixteen draws start from a known state.
        random_seed = seed;
        s->object.emit(m, 0.0f); // the remainder's one particle
        ASSERT_EQ(s->object.particles.size(), 1u);
        // The generator has to stop at the sixteenth value. This catches an extra draw even when
        // it would not disturb the particle itself.
        EXPECT_EQ(random_seed.load(), draws_t(seed).r[15]);
        const particle_t& p = s->object.particles[0];

        const draws_t g(seed);
        const float3 x = m.axis(0), y = m.axis(1), z = m.axis(2), t = m.translation();
        const float3 n = z / length(z);
        float3 a;
        const int i = r.across;
        // With one component set to 0 and the other two swapped, one of them negated, the dot
        // product with n cancels. For n = (0, 0, 1) and across = 1 this gives a = (-1, 0, 0).
        // Dropping the smallest component keeps the length well away from 0, so the division below
        // is sound.
        a[i] = 0;
        a[(i + 1) % 3] = n[(i + 2) % 3];
        a[(i + 2) % 3] = -n[(i + 1) % 3];
        a = a / length(a);
        EXPECT_NEAR(dot(a, n), 0.0f, 1e-6f);

        // The spawn angle is the full opening of the cone: 60 degrees tilt a direction by at most
        // 30 to either side. The square root pushes the draws outwards, which makes up for the
        // larger circumference there, and the lowest bit of the second draw picks the side.
        const float half = d.spawn_angle / 2;
        const float rho = std::sqrt(g.u(0));
        const float theta = (g.r[1] & 1) ? half * rho : -half * rho;
        const float3 box = d.emitterbox_size;
        // The box is centred on the emitter: a size of 4 gives offsets from -2 to 2, measured
        // along the emitter's own axes and so scaled with them.
        const float3 o(g.u(2) * box.x - box.x / 2, g.u(3) * box.y - box.y / 2, g.u(4) * box.z - box.z / 2);
        expect_near3(p.position, t + o.x * x + o.y * y + o.z * z, 1e-5f, "position");

        // z and not n is turned, so the length of the emitter's Z axis stays in the direction and
        // multiplies the speed. The second turn then spreads the tilted direction around Z by -pi
        // to pi.
        float3 dir = rotated(z, a, theta);
        dir = rotated(dir, n, g.u(5) * 6.2831855f - 3.1415927f);
        const float speed = 10 + g.u(6) * 40;
        // The first emission inherits nothing: the emitter has no earlier place.
        expect_near3(p.velocity, dir * speed * float3(1, 0.5f, 2), 1e-5f, "velocity");

        const float deg = 1 / 57.295776f;
        EXPECT_NEAR(p.rotation, -30 * deg + g.u(7) * (120 * deg), 1e-5f);
        EXPECT_NEAR(p.rotation_speed, 10 * deg + g.u(8) * (10 * deg), 1e-5f);
        // A random size of 2 to 3 units, scaled by the length of the emitter's X axis alone.
        EXPECT_NEAR(p.size, (2 + g.u(9)) * length(x), 1e-5f);
        EXPECT_EQ(p.size_velocity, 0.5f);
        // The animation range is a fraction of the 4 x 2 = 8 tiles: 0.25 starts at frame 2 and
        // 0.75 ends at 6. The fraction survives because this system has an animation speed.
        EXPECT_NEAR(p.frame, 2 + g.u(10) * 4, 1e-5f); // 8 frames: a quarter to three quarters
        EXPECT_EQ(p.size_phase, 0.0f);
        EXPECT_NEAR(p.life_factor, 0.5f + g.u(11) * 0.5f, 1e-6f);
        // fadein_time 2 plus the 2 seconds that the other two phases have by default; the factor
        // of 0.5 to 1 then gives 2 to 4 seconds.
        EXPECT_NEAR(p.life, 4 * p.life_factor, 1e-5f);
        // Alpha first, red last.
        EXPECT_NEAR(p.color.w, 0.4f + g.u(12) * 0.2f, 1e-6f);
        EXPECT_NEAR(p.color.z, 0.3f + g.u(13) * 0.2f, 1e-6f);
        EXPECT_NEAR(p.color.y, 0.2f + g.u(14) * 0.5f, 1e-6f);
        EXPECT_NEAR(p.color.x, 0.1f + g.u(15) * 0.8f, 1e-6f);

        // A second emission from a moved emitter inherits half the move, 60 times a second.
        m.translation() = {11, 20, 28};
        // The first emission used the remainder up, and a step of 0 adds nothing, so exactly one
        // more particle needs the remainder set by hand.
        s->object.emission_remainder = 1.0f;
        const uint32_t seed2 = random_seed;
        s->object.emit(m, 0.0f);
        ASSERT_EQ(s->object.particles.size(), 2u);
        const draws_t g2(seed2);
        float3 dir2 = rotated(z, a, ((g2.r[1] & 1) ? half : -half) * std::sqrt(g2.u(0)));
        dir2 = rotated(dir2, n, g2.u(5) * 6.2831855f - 3.1415927f);
        // The emitter moved by (1, 0, -2) in one emission. Half of it at 60 steps a second is (30,
        // 0, -60), which is added before the velocity mask, so the mask turns it into (30, 0,
        // -120).
        const float3 inherited = float3(1, 0, -2) * 0.5f * 60.0f;
        expect_near3(s->object.particles[1].velocity, (dir2 * (10 + g2.u(6) * 40) + inherited) * float3(1, 0.5f, 2),
                     1e-5f, "inherited velocity");
    }
}

TEST_F(Particles, InheritedVelocityComesOnlyFromTheEmittersMotion) {
    particle_system_t* s = system(R"("particle_desc.inherit_emitter_velocity": 0.5, "particle_desc.spawn_freq": 0,
        "particle_desc.emitter_lifespan": -1, "particle_desc.velocity_min": 0, "particle_desc.velocity_max": 0,
        "particle_desc.fadein_time": 100, "initial_local_matrix": {"p": [1000, 0, 0], "r": [0, 0, 0], "s": [1, 1, 1]})");
    ASSERT_NE(s, nullptr);
    s->activate(false);
    // With a frequency of 0 the remainder is the only source of particles, so one is born per call
    // and it is the last in the list. Its own speed is 0, which leaves the inherited part alone to
    // be read.
    auto emit_at = [&](float x) {
        s->set_local_matrix(translation(x, 0, 0));
        s->object.emission_remainder = 1.0f;
        s->update_tree();
        return s->object.particles.back().velocity;
    };
    // The first emission has no earlier place: far from the origin it inherits nothing.
    EXPECT_EQ(emit_at(1000), float3(0, 0, 0));
    EXPECT_EQ(emit_at(1001), float3(30, 0, 0)); // half of 1 unit a step, 60 steps a second
    EXPECT_EQ(emit_at(1001), float3(0, 0, 0));
    // Where it went while stopped is no motion either.
    s->handle_message("stop", nullptr);
    // This update emits nothing. Had the place of the last emission been kept across the stop, the
    // next particle would inherit a jump of 3999 units, or 119970 units a second.
    s->set_local_matrix(translation(5000, 0, 0));
    s->update_tree();
    s->handle_message("start", nullptr);
    EXPECT_EQ(emit_at(5000), float3(0, 0, 0));
    EXPECT_EQ(emit_at(4999), float3(-30, 0, 0));
}

TEST_F(Particles, WithoutAnimationTheFrameIsWhole) {
    particle_system_t* s = system(R"("particle_desc.tilecount_horizontal": 3, "particle_desc.anim_default_min": 0,
        "particle_desc.anim_default_max": 1, "particle_desc.spawn_freq": 40)");
    ASSERT_NE(s, nullptr);
    s->activate(false);
    // A whole step at a frequency of 40 on top of the remainder's one gives 41 particles, enough
    // for all three tiles to turn up.
    s->object.emit(float4x4::identity_matrix(), 1.0f);
    ASSERT_EQ(s->object.particles.size(), 41u);
    bool seen[3] = {};
    for (const particle_t& p : s->object.particles) {
        EXPECT_EQ(p.frame, std::floor(p.frame));
        ASSERT_GE(p.frame, 0.0f);
        // The upper end is included, since a draw of exactly 1 gives frame 3. The test below the
        // assertion therefore keeps such a frame from indexing past `seen`.
        ASSERT_LE(p.frame, 3.0f);
        if (p.frame < 3)
            seen[int(p.frame)] = true;
    }
    EXPECT_TRUE(seen[0] && seen[1] && seen[2]);
}

// ---- time

TEST_F(Particles, EnemySideEffectsRunOnTheEnemyTimeScale) {
    // One particle straight along Z at 60 units a second.
    const std::string one = R"("particle_desc.spawn_freq": 3, "particle_desc.emitter_lifespan": -1,
        "particle_desc.spawn_angle": 0, "particle_desc.velocity_min": 60, "particle_desc.velocity_max": 60, )" +
                            std::string(long_life);
    // The particle flies at 60 units a second, so the distance moved equals the time that passed
    // in sixtieths of a second. The enemy scale slows emission as well: 3 x 1/3 = 1 a step gives
    // 2, 1, 1.
    struct row {
        const char* what;
        bool in_stage;
        float enemy, player;
        bool player_particle;
        float app_step;
        std::vector<int> emitted;
        float moved; // by the first particle in the first update
    } rows[] = {
        {"normal play", true, 1.0f, 1.0f, false, 1 / 60.0f, {4, 3, 3}, 1.0f},
        {"slowed enemies", true, 1 / 3.0f, 1.0f, false, 1 / 60.0f, {2, 1, 1}, 1 / 3.0f},
        {"the application's step", true, 1.0f, 1.0f, false, 1 / 30.0f, {4, 3, 3}, 2.0f},
        {"the player's effect ignores slowed enemies", true, 1 / 3.0f, 1.0f, true, 1 / 60.0f, {4, 3, 3}, 1.0f},
        {"the player's own scale", true, 1.0f, 0.5f, true, 1 / 30.0f, {2, 2, 1, 2}, 0.5f},
        {"outside a stage", false, 1 / 3.0f, 0.5f, false, 1 / 30.0f, {4, 3, 3}, 1.0f},
        {"outside a stage, player effect", false, 1 / 3.0f, 0.5f, true, 1 / 30.0f, {4, 3, 3}, 1.0f},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        test_stage_t* st =
            stage(R"("particle_system_t": {"name": "fx", )" + one + R"(, "particle_desc.player_particle": )" +
                  (r.player_particle ? "true" : "false") + "}");
        ASSERT_NE(st, nullptr);
        // This is the scale enemy-side effects follow, while replay_speed is the one for player
        // effects. The rows set the two differently to show which one a system reads.
        st->time_scale = r.enemy;
        st->replay_speed = r.player;
        // Enemy-side effects take their simulated time from this step, but their births do not
        // grow with it: 1/30 doubles the distance and still emits 4, 3, 3. The player's effect
        // ignores it, and so does a system outside a stage.
        app_->step = r.app_step;
        if (!r.in_stage)
            leave_stage();
        particle_system_t* s = find_system(st, "fx");
        ASSERT_NE(s, nullptr);
        for (size_t i = 0; i < r.emitted.size(); ++i) {
            EXPECT_EQ(emitted(s), r.emitted[i]) << i;
            if (i == 0) {
                EXPECT_NEAR(s->object.particles[0].position.z, r.moved, 1e-5f);
                // Moving at 60 units a second, the particle has lived moved / 60 seconds, so the
                // same figure checks the life: after one normal step 1/60 of a second is gone from
                // 102.
                EXPECT_NEAR(s->object.particles[0].life, 102.0f - r.moved / 60.0f, 1e-5f);
            }
        }
        // Deactivated while its row is done, so the stages of earlier rows, which live until
        // TearDown, do not stay in the render world.
        st->deactivate();
        leave_stage();
    }
}

// ---- simulation

TEST_F(Particles, ASizeReachingZeroRemovesTheParticleAtOnce) {
    particle_system_t* s = system(R"("particle_desc.spawn_freq": 0, "particle_desc.particle_size_min": 5,
        "particle_desc.particle_size_max": 5, "particle_desc.particle_size_velocity": -300, )" + std::string(long_life));
    ASSERT_NE(s, nullptr);
    s->activate(false);
    s->update_tree(); // 5 - 300 / 60 = 0
    // A size of exactly 0 already removes the particle, in the same step, although its life has
    // 102 seconds to run.
    EXPECT_TRUE(s->object.particles.empty());

    // Damping speeds the shrinking up: velocity += velocity x (damping - 1) x dt, then size += velocity x dt.
    particle_system_t* d = system(R"("particle_desc.spawn_freq": 0, "particle_desc.particle_size_min": 5,
        "particle_desc.particle_size_max": 5, "particle_desc.particle_size_velocity": -60,
        "particle_desc.particle_size_damping": 61, )" + std::string(long_life));
    ASSERT_NE(d, nullptr);
    d->activate(false);
    d->update_tree();
    ASSERT_EQ(d->object.particles.size(), 1u);
    // -60 + -60 x (61 - 1) / 60 = -120, and the size then shrinks by 120 / 60 = 2, from 5 to 3.
    // The damped velocity is the one that moves the size, so swapping the two steps would give 4.
    EXPECT_FLOAT_EQ(d->object.particles[0].size_velocity, -120.0f);
    EXPECT_FLOAT_EQ(d->object.particles[0].size, 3.0f);
}

TEST_F(Particles, ARemovalSwapsInTheLastWhichIsProcessedNext) {
    particle_system_t* s = system(std::string(R"("particle_desc.spawn_freq": 0, )") + long_life);
    ASSERT_NE(s, nullptr);
    s->activate(false);
    // Moving at 60 units a second, a particle advances by 1 in the step used here, so its position
    // shows how many times it was processed.
    auto particle = [](float life, float x) {
        particle_t p;
        p.life = life;
        p.size = 1;
        p.position = {x, 0, 0};
        p.velocity = {60, 0, 0};
        return p;
    };
    // A dies, the last (C) takes its place and dies too, then B takes it and lives.
    s->object.particles = {particle(0.001f, 0), particle(10, 100), particle(0.002f, 200)};
    s->object.simulate(false, 1 / 60.0f);
    ASSERT_EQ(s->object.particles.size(), 1u);
    // The slot is looked at again after a swap. Skipping it would leave C alive for a step or B
    // unmoved at 100, and handling B twice would put it at 102.
    EXPECT_FLOAT_EQ(s->object.particles[0].position.x, 101.0f); // moved once
    EXPECT_FLOAT_EQ(s->object.particles[0].life, 10 - 1 / 60.0f);

    s->object.particles = {particle(0.001f, 0), particle(10, 100), particle(10, 200)};
    s->object.simulate(false, 1 / 60.0f);
    ASSERT_EQ(s->object.particles.size(), 2u);
    // The order changes: the third particle now stands first, before the second. Code that holds
    // an index into the list across a step cannot rely on it.
    EXPECT_FLOAT_EQ(s->object.particles[0].position.x, 201.0f);
    EXPECT_FLOAT_EQ(s->object.particles[1].position.x, 101.0f);

    // A life that reaches exactly 0 is still alive; below 0 it ends.
    s->object.particles = {particle(0.25f, 0)};
    // 0.25 is exact in binary, so the subtraction gives a true 0 and the boundary is tested
    // without rounding.
    s->object.simulate(false, 0.25f);
    ASSERT_EQ(s->object.particles.size(), 1u);
    EXPECT_EQ(s->object.particles[0].life, 0.0f);
    s->object.simulate(false, 0.25f);
    EXPECT_TRUE(s->object.particles.empty());
}

TEST_F(Particles, MotionFollowsGravityDampingWindAndAnimationSpeeds) {
    particle_system_t* s = system(std::string(R"("particle_desc.spawn_freq": 0, "particle_desc.gravity": 120,
        "particle_desc.velocity_damping": 0.5, "particle_desc.wind": [6, 0, 0], "particle_desc.rotation_speed_damping": 3,
        "particle_desc.anim_speed": 30, "particle_desc.size_anim_speed": 6, )") + long_life);
    ASSERT_NE(s, nullptr);
    s->activate(false);
    particle_t p;
    p.life = 10;
    p.size = 1;
    p.velocity = {0, 60, 0};
    p.rotation_speed = 1.5f;
    // Placing a hand-made particle in the list leaves out emission and its random values, so each
    // formula can be checked alone.
    s->object.particles = {p};
    const float dt = 1 / 60.0f;
    s->object.simulate(false, dt);
    const particle_t& q = s->object.particles[0];
    // Gravity comes first and damping works on its result: 60 - 2 = 58, then 58 - 58 x 0.5 / 60,
    // about 57.52. The position below uses this new velocity and not the old one.
    const float vy = (60 - 120 * dt) + (60 - 120 * dt) * (0.5f - 1) * dt;
    EXPECT_FLOAT_EQ(q.velocity.y, vy);
    // The wind shifts the position by 6/60 = 0.1 without entering the velocity, so it neither
    // builds up nor is damped.
    EXPECT_FLOAT_EQ(q.position.x, 6 * dt);
    EXPECT_FLOAT_EQ(q.position.y, vy * dt);
    // 1.5 + 1.5 x (3 - 1) / 60 = 1.55: a damping factor above 1 speeds the rotation up, and 1
    // would leave it alone.
    EXPECT_FLOAT_EQ(q.rotation_speed, 1.5f + 1.5f * 2 * dt);
    EXPECT_FLOAT_EQ(q.rotation, q.rotation_speed * dt);
    EXPECT_FLOAT_EQ(q.frame, 0.5f);
    EXPECT_FLOAT_EQ(q.size_phase, 0.1f);
}

TEST_F(Particles, BoundsInEverySpaceButTheGuisAndEmptyWithoutParticles) {
    const std::string props = R"("particle_desc.spawn_freq": 1, "particle_desc.emitter_lifespan": 0,
        "particle_desc.emitterbox_size": [10, 20, 30], "particle_desc.fadein_time": 0, "particle_desc.fadeout_time": 0,
        "particle_desc.maradjonugy_time": 0.04, "preemit_framecount": 2,
        "initial_local_matrix": {"p": [7, 0, 0], "r": [0, 0, 0], "s": [1, 1, 1]})";
    for (int space : {particle_space_world, particle_space_local, particle_space_screen, particle_space_gui}) {
        SCOPED_TRACE(space);
        particle_system_t* s = system(props + R"(, "space": )" + std::to_string(space));
        ASSERT_NE(s, nullptr);
        s->activate(false);
        // A marker box that no particle would produce: in GUI space it has to survive the update,
        // and in the other spaces it has to be replaced.
        s->object.bounds = {{-1, -1, -1}, {1, 1, 1}};
        s->update_tree();
        // Two steps of pre-emission with emission in the first alone: the remainder's one and the
        // frequency's one. A life of 0.04 seconds lasts through both steps, with less than a step
        // left.
        ASSERT_EQ(s->object.particles.size(), 2u);
        if (space == particle_space_gui) {
            EXPECT_EQ(s->object.bounds.min, float3(-1, -1, -1));
            EXPECT_EQ(s->object.bounds.max, float3(1, 1, 1));
            continue;
        }
        // Relies on a default box being empty, so that the first particle sets both corners
        // instead of being merged with some box around the origin.
        aabb_t expected;
        for (const particle_t& p : s->object.particles) {
            expected.min = {std::min(expected.min.x, p.position.x - p.size), std::min(expected.min.y, p.position.y - p.size),
                            std::min(expected.min.z, p.position.z - p.size)};
            expected.max = {std::max(expected.max.x, p.position.x + p.size), std::max(expected.max.y, p.position.y + p.size),
                            std::max(expected.max.z, p.position.z + p.size)};
        }
        if (space == particle_space_local) // particles about the origin, the box in the world
            expected = aabb_t::transform(translation(7, 0, 0), expected);
        EXPECT_EQ(s->object.bounds.min, expected.min); // SCREEN without a camera is WORLD
        EXPECT_EQ(s->object.bounds.max, expected.max);
        s->update_tree(); // the particles die
        s->update_tree();
        EXPECT_TRUE(s->object.particles.empty());
        // A system with nothing to draw must not keep the box of its dead particles.
        EXPECT_FALSE(s->object.bounds.is_valid());
    }
}

TEST_F(Particles, ScreenBoundsFollowTheCameraOnceItExists) {
    particle_system_t* s = system(R"("particle_desc.velocity_min": 0, "particle_desc.velocity_max": 0,
        "particle_desc.spawn_freq": 0, "particle_desc.fadein_time": 100, "space": 2, "initial_local_matrix": {"p": [5, 0, 100], "r": [0, 0, 0], "s": [1, 1, 1]}})");
    ASSERT_NE(s, nullptr);
    s->activate(false);
    s->update_tree(); // no camera yet: the box is the world's
    ASSERT_EQ(s->object.particles.size(), 1u);
    EXPECT_LT(s->object.bounds.min.z, 100.0f);

    virtual_screen_t camera; // the camera, scrolled far from where the particles were placed
    // The stored positions are not converted when the camera appears. What was (5, 0, 100) in the
    // world is now read as a virtual3d position and lands at (1005, 0, 400), and the box has to
    // follow it there.
    set_virtual3d_to_world(camera, translation(1000, 0, 300));
    virtual_screen = &camera;
    s->update_tree();
    const float3 at = transform_point(s->object.particles[0].position, s->object.space_matrix);
    const float size = s->object.particles[0].size;
    ASSERT_GT(size, 0.0f);
    EXPECT_TRUE(s->object.bounds.is_valid());
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_NEAR(s->object.bounds.min[axis], at[axis] - size, 1e-3f) << axis;
        EXPECT_NEAR(s->object.bounds.max[axis], at[axis] + size, 1e-3f) << axis;
    }
    // The camera is a local of this test, so the global must not outlive it.
    virtual_screen = nullptr;
}

TEST_F(Particles, AnAttractorPullsWhileActiveAndStopsWhenDeleted) {
    test_stage_t* st = stage(R"("folder_t": {"name": "magnet",
            "initial_local_matrix": {"p": [0, 100, 0], "r": [0, 0, 0], "s": [1, 1, 1]}},
        "particle_system_t": {"name": "fx", "particle_desc.attractor_entity": "magnet",
            "particle_desc.attractor_strength": 120, "particle_desc.velocity_min": 0, "particle_desc.velocity_max": 0,
            "particle_desc.spawn_freq": 0, "particle_desc.emitter_lifespan": -1, "particle_desc.fadein_time": 100},
        "particle_system_t": {"name": "centre", "particle_desc.attractor_entity": "magnet",
            "particle_desc.attractor_strength": 120, "particle_desc.velocity_min": 0, "particle_desc.velocity_max": 0,
            "particle_desc.spawn_freq": 0, "particle_desc.fadein_time": 100,
            "initial_local_matrix": {"p": [0, 100, 0], "r": [0, 0, 0], "s": [1, 1, 1]}},
        "particle_system_t": {"name": "nowhere", "particle_desc.attractor_entity": "nothing",
            "particle_desc.attractor_strength": 120, "particle_desc.velocity_min": 0, "particle_desc.velocity_max": 0,
            "particle_desc.spawn_freq": 0, "particle_desc.fadein_time": 100})");
    ASSERT_NE(st, nullptr);
    particle_system_t* s = find_system(st, "fx");
    entity_t* magnet = st->find_by_name("magnet");
    ASSERT_TRUE(s && magnet);
    // The system keeps the attractor's id and not a pointer, which is what makes the deletion
    // further down harmless.
    EXPECT_EQ(s->attractor_id, magnet->id);
    s->update_tree();
    ASSERT_EQ(s->object.particles.size(), 1u);
    auto velocity = [&] { return s->object.particles[0].velocity; };
    auto expect_pulled = [&](float vy) {
        EXPECT_EQ(velocity().x, 0.0f);
        EXPECT_NEAR(velocity().y, vy, 1e-5f);
        EXPECT_EQ(velocity().z, 0.0f);
    };
    expect_pulled(2.0f); // 120 x 1/60 toward the magnet
    // The pulled velocity already moves the particle in the same step: 2 units a second for 1/60
    // of a second.
    EXPECT_NEAR(s->object.particles[0].position.y, 2 / 60.0f, 1e-6f);

    // A particle at the attractor has no direction to be pulled in.
    particle_system_t* centre = find_system(st, "centre");
    ASSERT_NE(centre, nullptr);
    centre->update_tree();
    ASSERT_EQ(centre->object.particles.size(), 1u);
    // The direction to the attractor has length 0 here. Dividing by it would turn the velocity
    // into NaN, which would then spread to the position.
    EXPECT_EQ(centre->object.particles[0].velocity, float3(0, 0, 0));

    magnet->deactivate();
    s->update_tree();
    // The velocity already gained stays; an inactive attractor just adds no more.
    expect_pulled(2.0f); // an inactive attractor does not pull
    magnet->activate(true);
    s->update_tree();
    expect_pulled(4.0f);

    // Between emissions the attractor is followed while it exists; deleted, it stops pulling.
    s->handle_message("stop", nullptr);
    s->update_tree();
    expect_pulled(6.0f);
    // Taken out of the stage before it is destroyed, so the stage does not keep it as a child when
    // TearDown destroys the tree. The pointer is not used after this.
    st->remove_child(magnet);
    destroy_tree(magnet);
    s->update_tree();
    expect_pulled(6.0f);

    particle_system_t* nowhere = find_system(st, "nowhere");
    ASSERT_NE(nowhere, nullptr);
    // Id 0 stands for no attractor: the strength of 120 then has no effect.
    EXPECT_EQ(nowhere->attractor_id, 0u);
    nowhere->update_tree();
    EXPECT_EQ(nowhere->object.particles[0].velocity, float3(0, 0, 0));

    // Without a stage at activation there is no attractor.
    leave_stage();
    s->deactivate();
    // The name is looked up at activation, so the system has to be activated again to notice that
    // the stage is gone.
    s->activate(true);
    EXPECT_EQ(s->attractor_id, 0u);
}

// ---- spaces

TEST_F(Particles, LocalParticlesMoveWithTheEntityWorldOnesStay) {
    const std::string props = R"("particle_desc.velocity_min": 0, "particle_desc.velocity_max": 0,
        "particle_desc.spawn_freq": 0, "particle_desc.emitter_lifespan": -1, "particle_desc.fadein_time": 100,
        "initial_local_matrix": {"p": [10, 0, 0], "r": [0, 0, 0], "s": [1, 1, 1]}, "space": )";
    particle_system_t* local = system(props + "1");
    particle_system_t* world = system(props + "0");
    particle_system_t* gui = system(props + "3");
    ASSERT_TRUE(local && world && gui);
    for (particle_system_t* s : {local, world, gui}) {
        s->activate(false);
        s->update_tree();
        s->set_local_matrix(translation(20, 0, 0));
        // This update emits nothing, since the remainder is used up and the frequency is 0. It
        // shows what the move alone does to the first particle.
        s->update_tree();
        s->object.emission_remainder = 1.0f;
        s->update_tree(); // a second particle at the new place
        ASSERT_EQ(s->object.particles.size(), 2u);
    }
    // Both are stored relative to the entity, which stood at 10 for the first and at 20 for the
    // second; the place in the world comes from space_matrix alone.
    EXPECT_EQ(local->object.particles[0].position, float3(0, 0, 0));
    EXPECT_EQ(local->object.particles[1].position, float3(0, 0, 0));
    EXPECT_EQ(local->object.space_matrix, translation(20, 0, 0));
    EXPECT_EQ(transform_point(local->object.particles[0].position, local->object.space_matrix), float3(20, 0, 0));
    for (particle_system_t* s : {world, gui}) {
        // Stored where they were born, in world coordinates, with an identity matrix to draw them.
        // The GUI space behaves like the world one here.
        EXPECT_EQ(s->object.particles[0].position, float3(10, 0, 0));
        EXPECT_EQ(s->object.particles[1].position, float3(20, 0, 0));
        EXPECT_EQ(s->object.space_matrix, float4x4::identity_matrix());
    }
}

TEST_F(Particles, ScreenParticlesFollowTheCamera) {
    virtual_screen_t camera;
    virtual_screen = &camera;
    set_virtual3d_to_world(camera, translation(0, 0, 100));
    particle_system_t* s = system(R"("particle_desc.velocity_min": 0, "particle_desc.velocity_max": 0,
        "particle_desc.spawn_freq": 0, "particle_desc.fadein_time": 100, "space": 2,
        "initial_local_matrix": {"p": [5, 0, 100], "r": [0, 0, 0], "s": [1, 1, 1]}})");
    ASSERT_NE(s, nullptr);
    s->activate(false);
    s->update_tree();
    ASSERT_EQ(s->object.particles.size(), 1u);
    // The emitter's world position (5, 0, 100) minus the screen's (0, 0, 100).
    EXPECT_EQ(s->object.particles[0].position, float3(5, 0, 0)); // emitted in virtual3d space
    EXPECT_EQ(s->object.space_matrix, translation(0, 0, 100));

    set_virtual3d_to_world(camera, translation(50, 0, 100));
    s->update_tree();
    EXPECT_EQ(s->object.particles[0].position, float3(5, 0, 0));
    // The camera moved by 50 and took the particle with it from 5 to 55, although its stored
    // position did not change.
    EXPECT_EQ(transform_point(s->object.particles[0].position, s->object.space_matrix), float3(55, 0, 100));

    // Without a camera the update is a WORLD one.
    virtual_screen = nullptr;
    s->object.emission_remainder = 1.0f;
    // The default lifespan allowed emission in two updates, and both are spent, so emission has to
    // be started again for a second particle.
    s->handle_message("start", nullptr);
    s->update_tree();
    ASSERT_EQ(s->object.particles.size(), 2u);
    EXPECT_EQ(s->object.particles[1].position, float3(5, 0, 100));
    EXPECT_EQ(s->object.space_matrix, float4x4::identity_matrix());
}

TEST_F(Particles, SortValueIsTheViewDepthPlusTheShift) {
    float4x4 camera = translation(0, 0, -50); // looking down +z from z = -50
    qor3d::set_camera(&camera, nullptr, nullptr, nullptr);
    // The sort value is worked out from the stored snapshot, so this has to follow set_camera.
    qor3d::store_camera_snapshot();
    particle_system_t* s = system(R"("z_sort_shift": 7, "initial_local_matrix": {"p": [3, 4, 25], "r": [0, 0, 0], "s": [1, 1, 1]})");
    ASSERT_NE(s, nullptr);
    s->activate(false);
    // The depth along the view is 25 + 50 = 75, plus the shift of 7. The offset of 3 and 4 to the
    // side does not count; a plain distance would give about 82.17. The value is already there
    // after activation, before an update.
    EXPECT_FLOAT_EQ(s->object.sort_value, 82.0f);
    s->set_local_matrix(translation(0, 0, 0));
    s->update_tree();
    EXPECT_FLOAT_EQ(s->object.sort_value, 57.0f);
}

// ---- collision

TEST_F(Particles, CollisionTestsEveryNthParticleAndNotifiesTheReceiversOnAHit) {
    test_stage_t* st = stage(R"("message_receiver_t": {"name": "first"}, "message_receiver_t": {"name": "second"},
        "particle_system_t": {"name": "fx", "space": 1, "particle_desc.spawn_freq": 9, "particle_desc.fadein_time": 100,
            "particle_desc.emitterbox_size": [10, 10, 10], "particle_desc.velocity_min": 0, "particle_desc.velocity_max": 0,
            "particle_desc.particle_size_min": 1, "particle_desc.particle_size_max": 4,
            "initial_local_matrix": {"p": [0, 0, 50], "r": [0, 0, 0], "s": [1, 1, 1]},
            "collision_params.collider": true, "collision_params.minden_ennedik": 3, "collision_params.size_multiplier": 2,
            "collision_params.damage": 7, "collision_params.message": "ouch",
            "collision_params.receivers": ["first", "missing", "second"]})");
    ASSERT_NE(st, nullptr);
    particle_system_t* s = find_system(st, "fx");
    ASSERT_NE(s, nullptr);
    struct asked_t {
        float3 point;
        float radius, damage;
    };
    std::vector<asked_t> asked;
    st->damage_probe = [&](const float3& p, float r, float d) {
        asked.push_back({p, r, d});
        // The second answer is the hit, so a third question shows that testing goes on after one.
        return asked.size() == 2; // the second one asked hits
    };
    s->update_tree();
    ASSERT_EQ(s->object.particles.size(), 10u);
    ASSERT_EQ(asked.size(), 3u);
    // With a period of 3, the third, sixth and ninth of the ten particles are tested, and the
    // tenth is not.
    const size_t tested[] = {2, 5, 8};
    for (size_t i = 0; i < 3; ++i) {
        const particle_t& p = s->object.particles[tested[i]];
        // The particles are stored in LOCAL space, so the point has to be taken into the world, 50
        // along Z, before the stage is asked.
        EXPECT_EQ(asked[i].point, p.position + float3(0, 0, 50)) << i;
        // Half the particle's size is its radius, and the size multiplier of 2 doubles it.
        EXPECT_EQ(asked[i].radius, 2 * p.size * 0.5f) << i;
        EXPECT_EQ(asked[i].damage, 7.0f);
    }
    // One hit and two receivers: the name that belongs to no entity is passed over without
    // stopping the ones after it.
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].receiver, stringhash("first"));
    EXPECT_EQ(received[1].receiver, stringhash("second"));
    for (const received_t& r : received) {
        EXPECT_EQ(r.message, stringhash("ouch"));
        EXPECT_FALSE(r.with_params);
    }

    // A hit without a message notifies nobody.
    received.clear();
    asked.clear();
    // A default hash stands for no message. The stage is still asked and may deal its damage, but
    // nothing is sent.
    s->collision_params.message = stringhash();
    st->damage_probe = [&](const float3& p, float r, float d) {
        asked.push_back({p, r, d});
        return true;
    };
    s->update_tree();
    // The second update adds 9 particles to the 10, so 19 / 3 gives 6 questions.
    EXPECT_EQ(asked.size(), s->object.particles.size() / 3);
    EXPECT_TRUE(received.empty());

    // Without collider nothing is asked; without a stage nothing is tested.
    asked.clear();
    s->collision_params.collider = 0;
    s->update_tree();
    EXPECT_TRUE(asked.empty());
    s->collision_params.collider = 1;
    leave_stage();
    s->update_tree();
    // The probe is still set on the stage; the system does not reach it because no stage is being
    // played.
    EXPECT_TRUE(asked.empty());
}

// ---- the localised variant

TEST_F(Particles, TheLocalisedVariantTakesItsLanguagesTexture) {
    locale_record_t global;
    const std::string all = R"("texture_eng": "eng", "texture_ger": "ger", "texture_spa": "spa", "texture_ita": "ita",
        "texture_fre": "fre", "texture_por": "por", "texture_brz": "brz", "texture_jap": "jap", "texture_chi": "chi")";
    // Ten languages share nine textures: index 7 takes the English one, and from there on the
    // index runs one ahead of the texture list, so 8 is Japanese and 9 Chinese.
    const char* expected[10] = {"eng", "ger", "spa", "ita", "fre", "por", "brz", "eng", "jap", "chi"};
    particle_system_t* s = system(all, "particle_system_loc_t");
    particle_system_t* only_eng = system(R"("texture_eng": "eng")", "particle_system_loc_t");
    ASSERT_TRUE(s && only_eng);

    // Without the global data there is nothing to choose by.
    s->activate(false);
    // The choice goes into texture_override, apart from the texture that the document gave.
    EXPECT_EQ(s->particle_desc.texture_override.value, 0u);
    s->deactivate();

    current_locale = &global;
    for (int32_t language = 0; language < 10; ++language) {
        SCOPED_TRACE(language);
        global.language_index = language;
        // The language is read at activation, so the system is deactivated and activated again for
        // each index.
        s->activate(false);
        EXPECT_EQ(s->particle_desc.texture_override, stringhash(expected[language]));
        s->deactivate();
        only_eng->activate(false);
        // A language whose own texture is not given falls back to the English one, whatever the
        // index.
        EXPECT_EQ(only_eng->particle_desc.texture_override, stringhash("eng"));
        only_eng->deactivate();
    }
}

// ---- lifecycle

TEST_F(Particles, TheRenderWorldHoldsAnActiveSystemOnce) {
    particle_system_t* s = system(std::string(R"("particle_desc.spawn_freq": 2, )") + long_life);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(listed(&s->object), 0u);
    s->activate(false);
    EXPECT_EQ(listed(&s->object), 1u);
    // A missing material: layer mask 0, so never queued, and simulated all the same.
    EXPECT_EQ(s->object.material, nullptr);
    EXPECT_EQ(s->object.layer_mask, 0u);
    EXPECT_EQ(s->object.texture.get(), nullptr);
    s->update_tree();
    EXPECT_EQ(s->object.particles.size(), 3u);

    s->deactivate();
    EXPECT_EQ(listed(&s->object), 0u);
    EXPECT_EQ(s->object.particles.size(), 3u); // kept in memory
    s->activate(false);
    EXPECT_EQ(listed(&s->object), 1u);
    EXPECT_TRUE(s->object.particles.empty()); // activation starts empty
    // The same starting value as at the first activation, so a system that is activated again also
    // emits its extra particle in the first step.
    EXPECT_EQ(s->object.emission_remainder, 1.0f);

    // Deleted while active, it leaves.
    particle_system_t* other = static_cast<particle_system_t*>(create_from_text(R"({"particle_system_t": {}})"));
    ASSERT_NE(other, nullptr);
    other->activate(false);
    EXPECT_EQ(listed(&other->object), 1u);
    // Kept for comparing addresses in the list; the object behind it is gone after the next line.
    const qor3d::renderobject_t* gone = &other->object;
    destroy_tree(other);
    EXPECT_EQ(listed(gone), 0u);
    EXPECT_EQ(listed(&s->object), 1u);
}

TEST_F(Particles, ACloneCopiesTheWholeSystem) {
    test_stage_t* st = stage(R"("folder_t": {"name": "magnet"}, "particle_system_t": {"name": "fx",
        "particle_desc.spawn_freq": 1.5, "particle_desc.emitter_lifespan": 5, "particle_desc.tilecount_horizontal": 3,
        "particle_desc.attractor_entity": "magnet", "particle_desc.fadein_time": 100, "space": 1,
        "collision_params.collider": true, "collision_params.receivers": ["a", "b"], "preemit_framecount": 3})");
    ASSERT_NE(st, nullptr);
    particle_system_t* s = find_system(st, "fx");
    ASSERT_NE(s, nullptr);
    // The first update runs three steps and the second one more. They emit 2, 2, 1 and 2 particles
    // at 1.5 a step and leave two of the six emitting steps, so the copy is taken from a system in
    // mid-run.
    s->update_tree();
    s->update_tree();
    // Values that no update would give, so finding them in the copy proves that the box was copied
    // and not worked out again.
    s->object.bounds = {{1, 2, 3}, {4, 5, 6}};

    // Owned by the test and not by the fixture. Being local, it is destroyed before TearDown takes
    // the render state away.
    std::unique_ptr<entity_t> copy_entity(particle_system_t::get_factory()->clone(*s));
    auto* copy = static_cast<particle_system_t*>(copy_entity.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->id, s->id);
    // Copying the object must not copy its place in the render world; the source stays listed
    // once.
    EXPECT_EQ(listed(&copy->object), 0u);
    EXPECT_EQ(listed(&s->object), 1u);
    EXPECT_EQ(copy->object.desc, &copy->particle_desc);
    EXPECT_EQ(copy->object.particles.size(), s->object.particles.size());
    for (size_t i = 0; i < s->object.particles.size(); ++i)
        EXPECT_EQ(copy->object.particles[i].position, s->object.particles[i].position);
    EXPECT_EQ(copy->object.emitting, s->object.emitting);
    EXPECT_EQ(copy->object.emission_steps_left, s->object.emission_steps_left);
    EXPECT_EQ(copy->object.emission_remainder, s->object.emission_remainder);
    EXPECT_EQ(copy->object.space_matrix, s->object.space_matrix);
    EXPECT_EQ(copy->object.bounds.max, float3(4, 5, 6));
    EXPECT_EQ(copy->object.sort_value, s->object.sort_value);
    // Three tiles give 4 entries, one more than there are tiles.
    EXPECT_EQ(copy->particle_desc.sprite_frames.size(), 4u);
    EXPECT_EQ(copy->particle_desc.attractor_entity, "magnet");
    EXPECT_EQ(copy->attractor_id, s->attractor_id);
    EXPECT_EQ(copy->space, particle_space_local);
    EXPECT_EQ(copy->preemit_framecount, 3);
    EXPECT_EQ(copy->collision_params.receivers, (std::vector<std::string>{"a", "b"}));

    // The copy starts inactive and enters the render world when it is activated.
    EXPECT_TRUE(s->is_active());
    EXPECT_FALSE(copy->is_active());
    copy->activate(true);
    EXPECT_TRUE(copy->is_active());
    EXPECT_EQ(listed(&copy->object), 1u);
    EXPECT_EQ(listed(&s->object), 1u);
    copy->deactivate();
    EXPECT_EQ(listed(&copy->object), 0u);

    // The copy runs on its own parameters.
    copy->particle_desc.spawn_freq = 0;
    const size_t before = s->object.particles.size();
    s->update_tree();
    EXPECT_EQ(s->object.particles.size(), before + 1); // the fifth step of 1.5 a step
    copy_entity.reset();
    // Deleting the copy must take out its own entry at most and leave the source's in place.
    EXPECT_EQ(listed(&s->object), 1u);
}

} // namespace
