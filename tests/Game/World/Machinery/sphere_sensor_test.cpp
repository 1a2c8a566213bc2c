#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "App/script_host.h"
#include "Core/utility.h"
#include "Game/World/Machinery/sphere_sensor.h"
#include "support/matrix_expect.h"
#include "support/stage_fixture.h"

using namespace AngelScript;

// Notes, in one log shared by every probe, the messages it receives.
class sensor_probe_t : public entity_t {
    KD_ENTITY_CLASS(sensor_probe_t)
public:
    int handle_message(const stringhash& message, message_params_t* params) override {
        log.emplace_back(name, message);
        return entity_t::handle_message(message, params);
    }
    static inline std::vector<std::pair<stringhash, stringhash>> log; // {receiver, message}
};
KD_ENTITY_FACTORY(sensor_probe_t, entity_t, nullptr) {}

namespace {

using sends_t = std::vector<std::pair<stringhash, stringhash>>;

float4x4 at(float x, float y, float z, float scale = 1.0f) {
    return matrix_rows({scale, 0, 0, 0, 0, scale, 0, 0, 0, 0, scale, 0, x, y, z, 1});
}

// A sensor named s, sending "hit_s" to "probe_s" (or to nobody when the receiver is "").
std::string sensor(const std::string& s, const std::string& receiver) {
    return R"("kdr_sphere_sensor_t": {"name": ")" + s + R"(", "message": "hit_)" + s + R"(", "receiver": ")" +
           receiver + R"("})";
}

// A stage with the receivers "probe_a" to "probe_c" and the sensors the test gives, and a camera that maps
// the world's z = 0 plane one to one onto the playfield, sizes included.
class SphereSensors : public ::testing::Test {
protected:
    void make(const std::string& sensors) {
        fixture.reset(); // an earlier stage puts the globals back to none as it goes: before the new one
        fixture = std::make_unique<stage_fixture_t>(R"("sensor_probe_t": {"name": "probe_a"},
            "sensor_probe_t": {"name": "probe_b"}, "sensor_probe_t": {"name": "probe_c"}, )" + sensors);
        // The stage's camera, never started: it stands where it is placed.
        camera = new kelodrav_camera_t();
        camera->activate_at_startup = 0;
        fixture->stage->add_child(camera);
        camera->set_virtual3d_to_world(float4x4::identity_matrix());
        camera->vanishing_point = {};
        camera->focus_distance = 9.0f;
        camera->tan_half_fov = 0.5f;
        application->view = at(0, 0, -9); // looking along +z from 9 units before the plane
        fixture->activate();
        sensor_probe_t::log.clear();
    }
    void TearDown() override {
        fixture.reset();
        EXPECT_EQ(kdr_sphere_sensor_t::registered_count(), 0u) << "a sensor outlived its stage in the registry";
    }
    kdr_sphere_sensor_t* sensor_named(const char* name) const { return fixture->find<kdr_sphere_sensor_t>(name); }
    void place(const char* name, float x, float y = 0.0f) { sensor_named(name)->set_local_matrix(at(x, y, 0)); }

    std::unique_ptr<stage_fixture_t> fixture;
    kelodrav_camera_t* camera = nullptr; // the stage's
};

TEST_F(SphereSensors, TouchingCirclesDoNotOverlapAndOverlappingOnesSendEveryUpdate) {
    make(sensor("a", "probe_a") + ", " + sensor("b", "probe_b"));
    place("a", 0);
    place("b", 2);
    fixture->update(3);
    EXPECT_TRUE(sensor_probe_t::log.empty());
    place("b", 1.99f);
    fixture->update(2);
    const sends_t expected = {{"probe_a", "hit_a"}, {"probe_b", "hit_b"}, {"probe_a", "hit_a"}, {"probe_b", "hit_b"}};
    EXPECT_EQ(sensor_probe_t::log, expected);
    // Vertically too, and the sensor's own centre counts.
    sensor_probe_t::log.clear();
    sensor_named("b")->center = {-1.99f, 1.5f, 0};
    place("a", 0, 0.5f);
    EXPECT_TRUE(sensor_named("a")->overlaps(*sensor_named("b")));
    EXPECT_TRUE(sensor_named("b")->overlaps(*sensor_named("a")));
    sensor_named("b")->center = {-1.99f, 2.5f, 0};
    EXPECT_FALSE(sensor_named("a")->overlaps(*sensor_named("b")));
    // Without a current camera (the stage has none) nothing overlaps.
    fixture->stage->remove_child(camera);
    destroy_tree(camera);
    camera = nullptr;
    sensor_named("b")->center = {};
    place("a", 1.99f);
    fixture->update();
    EXPECT_TRUE(sensor_probe_t::log.empty());
}

TEST_F(SphereSensors, OnlyASensorWithAReceiverSendsAndOneAloneNever) {
    make(sensor("a", "") + ", " + sensor("b", "probe_b") + ", " + sensor("c", "nobody"));
    EXPECT_EQ(sensor_named("a")->receiver_id, 0u);
    EXPECT_EQ(sensor_named("c")->receiver_id, 0u);
    place("a", 0);
    place("b", 0.5f);
    place("c", 100);
    fixture->update();
    EXPECT_EQ(sensor_probe_t::log, (sends_t{{"probe_b", "hit_b"}}));
    sensor_probe_t::log.clear();
    sensor_named("b")->deactivate();
    sensor_named("c")->deactivate();
    fixture->update();
    EXPECT_TRUE(sensor_probe_t::log.empty());
    EXPECT_EQ(kdr_sphere_sensor_t::registered_count(), 1u);
}

TEST_F(SphereSensors, EachOverlappingPairSendsInRegistryOrder) {
    make(sensor("a", "probe_a") + ", " + sensor("b", "probe_b") + ", " + sensor("c", "probe_c"));
    place("a", 0);
    place("b", 0.5f);
    place("c", 1);
    fixture->update();
    EXPECT_EQ(sensor_probe_t::log, (sends_t{{"probe_a", "hit_a"},
                                            {"probe_b", "hit_b"},
                                            {"probe_a", "hit_a"},
                                            {"probe_c", "hit_c"},
                                            {"probe_b", "hit_b"},
                                            {"probe_c", "hit_c"}}));
    // A deactivation moves the last sensor into the freed place: the order is c, b now.
    sensor_named("a")->deactivate();
    EXPECT_EQ(kdr_sphere_sensor_t::registered(0), sensor_named("c"));
    sensor_probe_t::log.clear();
    fixture->update();
    EXPECT_EQ(sensor_probe_t::log, (sends_t{{"probe_c", "hit_c"}, {"probe_b", "hit_b"}}));
}

TEST_F(SphereSensors, ASensorDeactivatedByAMessageOfThePassSendsNoMoreInIt) {
    make(R"("kdr_sphere_sensor_t": {"name": "a", "message": "deactivate", "receiver": "c"}, )" + sensor("b", "probe_b") +
         ", " + sensor("c", "probe_c"));
    place("a", 0);
    place("b", 0.5f);
    place("c", 1);
    fixture->update(); // a meets b first and switches c off: c's pairs send nothing
    EXPECT_EQ(sensor_probe_t::log, (sends_t{{"probe_b", "hit_b"}}));
    EXPECT_FALSE(sensor_named("c")->is_active());
}

TEST_F(SphereSensors, TheRadiusIsNeverScaledButTheCentreIs) {
    make(R"("folder_t": {"name": "big", "child": {)" + sensor("a", "probe_a") + "}}, " + sensor("b", "probe_b"));
    fixture->find<entity_t>("big")->set_local_matrix(at(0, 0, 0, 2));
    sensor_named("a")->center = {0.5f, 0, 0}; // at x = 1 in the world
    place("b", 3);
    fixture->update();
    EXPECT_TRUE(sensor_probe_t::log.empty()); // radii 1 and 1, 2 apart
    place("b", 2.99f);
    fixture->update();
    EXPECT_EQ(sensor_probe_t::log.size(), 2u);
}

TEST_F(SphereSensors, ADeletedReceiverIsSkipped) {
    make(sensor("a", "probe_a") + ", " + sensor("b", "probe_b"));
    entity_t* gone = fixture->find<entity_t>("probe_a");
    fixture->stage->remove_child(gone);
    destroy_tree(gone);
    fixture->update();
    EXPECT_EQ(sensor_probe_t::log, (sends_t{{"probe_b", "hit_b"}}));
}

TEST_F(SphereSensors, TwoHundredSensorsAllTakePart) {
    std::string sensors;
    for (int i = 0; i < 200; ++i) {
        if (i)
            sensors += ", ";
        sensors += sensor(format_to_temp("s%d", i), "probe_a");
    }
    make(sensors);
    EXPECT_EQ(kdr_sphere_sensor_t::registered_count(), 200u);
    fixture->update();
    EXPECT_EQ(sensor_probe_t::log.size(), 200u * 199u); // every pair, both ways
}

TEST_F(SphereSensors, AScriptChangesTheReceiver) {
    make(sensor("a", "probe_a") + ", " + sensor("b", "probe_b"));
    script_host_t& host = application->script_host;
    ASSERT_TRUE(host.init()) << host.startup_error;
    ASSERT_TRUE(host.build_module_from({{"sensors", R"(
        void redirect(int sensor, int receiver) { set_sphere_sensor_message_receiver(sensor, receiver); })"}}));
    const auto redirect = [&](uint32_t sensor_id, uint32_t receiver_id) {
        asIScriptContext* c = host.get_free_context();
        ASSERT_GE(c->Prepare(host.find_function("redirect")), 0);
        c->SetArgDWord(0, sensor_id);
        c->SetArgDWord(1, receiver_id);
        EXPECT_EQ(c->Execute(), asEXECUTION_FINISHED);
    };
    const uint32_t probe_c = fixture->find<entity_t>("probe_c")->id;
    redirect(sensor_named("a")->id, probe_c);
    redirect(sensor_named("b")->id, 0);                       // no receiver: unchanged
    redirect(fixture->find<entity_t>("probe_b")->id, probe_c); // not a sensor: nothing
    redirect(0, probe_c);
    fixture->update();
    EXPECT_EQ(sensor_probe_t::log, (sends_t{{"probe_c", "hit_a"}, {"probe_b", "hit_b"}}));
    host.shutdown();
}

} // namespace
