#pragma once
// kdr_sphere_sensor_t: a sphere placed in a stage that tells its receiver when it meets another sensor.
// Once per stage update every pair of active sensors is tested in the playfield (the main camera's
// projection of the world), and both sensors of an overlapping pair send their messages, on every
// update while they overlap. Levels use it to let things carried by paths, models or enemies react
// to each other; scripts may change a sensor's receiver.
#include <cstdint>

#include "Core/Math/vector.h"
#include "Core/entity.h"
#include "Core/entity_metaobject.h"

class kdr_sphere_sensor_t : public entity_t {
    KD_ENTITY_CLASS(kdr_sphere_sensor_t)
public:
    kdr_sphere_sensor_t() = default;
    // Copies the properties; the copy is in no registry and has no receiver until it activates.
    kdr_sphere_sensor_t(const kdr_sphere_sensor_t& other);
    // A sensor deleted while listed leaves the registry (and the pass in progress).
    ~kdr_sphere_sensor_t() override;

    // Joins the registry and looks the receiver up by name in the current stage.
    void on_activated() override;
    // Leaves the registry: the last sensor takes its place.
    void on_deactivated() override;

    // The receiver becomes that entity; null changes nothing.
    void set_receiver(const entity_t* receiver);
    // The message, without parameters, to the receiver while it exists.
    void send();
    // The two playfield circles overlap (touching ones do not); never without a current camera.
    bool overlaps(kdr_sphere_sensor_t& other);

    // The pairwise pass, once per stage update: over a copy of the registry, for i from 0 and j from
    // i + 1, an overlapping pair makes sensor i send, then sensor j.
    static void test_all_pairs();
    // The active sensors, in registry order.
    static uint32_t registered_count();
    static kdr_sphere_sensor_t* registered(uint32_t i);

    // Reflected.
    stringhash receiver;
    stringhash message;
    float3 center;        // in the sensor's own frame
    float radius = 1.0f;  // world units, never scaled by the sensor's matrix

    uint32_t receiver_id = 0; // 0 for none

private:
    // Its centre and radius in the playfield.
    bool project(float2& centre, float& r);
    void leave_registry();

    int32_t registry_index_ = -1;
};
