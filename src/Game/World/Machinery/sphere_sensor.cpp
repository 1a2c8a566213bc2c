/*
 * Keeps a list of the active sphere sensors and tests every pair for overlap as the camera sees
 * them, on the playfield and not in depth. Activation enters a sensor in the registry and looks up
 * its receiver; deactivation or destruction takes it out. test_all_pairs copies the registry, and
 * for each overlapping pair both sensors send their message to their own receivers. No earlier
 * overlap is remembered, so a pair that stays in contact sends again on every pass.
 */
#include "Game/World/Machinery/sphere_sensor.h"

#include <vector>

#include "App/script_registration.h"
#include "Core/property_types.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/World/CameraTriggers/kelodrav_camera.h"

namespace {

std::vector<kdr_sphere_sensor_t*>& registry() {
    static std::vector<kdr_sphere_sensor_t*> sensors;
    return sensors;
}

// The pass works on a copy, since a message may activate or deactivate sensors; the copy keeps its
// room between passes. A sensor deleted during the pass clears its slot.
std::vector<kdr_sphere_sensor_t*>& pass_copy() {
    static std::vector<kdr_sphere_sensor_t*> sensors;
    return sensors;
}
// Set while test_all_pairs runs: it stops a message from starting a pass within the pass, and
// tells the destructor that the copy needs clearing.
bool pass_running = false;

// "void set_sphere_sensor_message_receiver(int sensor,int receiver)": both are entity handles; a
// handle that names no sensor does nothing.
void set_sphere_sensor_message_receiver(AngelScript::asIScriptGeneric* g) {
    entity_t* sensor = entity_id_map_lookup(uint32_t(g->GetArgDWord(0)));
    if (!sensor || !sensor->is_kind_of(kdr_sphere_sensor_t::static_class_index()))
        return;
    static_cast<kdr_sphere_sensor_t*>(sensor)->set_receiver(entity_id_map_lookup(uint32_t(g->GetArgDWord(1))));
}

[[maybe_unused]] const bool sensor_functions_queued = (script_function_group = "kdr_sphere_sensor_t",
    queue_script_function("void set_sphere_sensor_message_receiver(int sensor,int receiver)",
                          set_sphere_sensor_message_receiver),
    true);

} // namespace

KD_ENTITY_FACTORY(kdr_sphere_sensor_t, entity_t, nullptr) {
    add_stringhash_property(this, "receiver", &kdr_sphere_sensor_t::receiver);
    add_stringhash_property(this, "message", &kdr_sphere_sensor_t::message);
    add_float3_property(this, "center", &kdr_sphere_sensor_t::center);
    add_float_property(this, "radius", &kdr_sphere_sensor_t::radius);
}

// The registry index is left out on purpose of the copying: it names the original's slot, and a
// copy has to register itself on activation.
kdr_sphere_sensor_t::kdr_sphere_sensor_t(const kdr_sphere_sensor_t& o)
    : entity_t(o), receiver(o.receiver), message(o.message), center(o.center), radius(o.radius) {}

kdr_sphere_sensor_t::~kdr_sphere_sensor_t() {
    leave_registry();
    if (pass_running)
        for (kdr_sphere_sensor_t*& s : pass_copy())
            if (s == this)
                s = nullptr;
}

void kdr_sphere_sensor_t::on_activated() {
    // A sensor that is already listed keeps its slot, so activating it twice does not enter it
    // twice.
    if (registry_index_ < 0) {
        registry_index_ = int32_t(registry().size());
        registry().push_back(this);
    }
    receiver_id = 0;
    if (receiver.value != 0 && current_stage)
        if (const entity_t* r = current_stage->find_by_name_hash(receiver))
            receiver_id = r->id;
}

void kdr_sphere_sensor_t::on_deactivated() { leave_registry(); }

void kdr_sphere_sensor_t::leave_registry() {
    if (registry_index_ < 0)
        return;
    std::vector<kdr_sphere_sensor_t*>& list = registry();
    kdr_sphere_sensor_t* last = list.back();
    // Fills the gap with the last entry instead of shifting the rest: removing slot 1 of 4 moves
    // the sensor from slot 3 to slot 1. The order of the list therefore changes.
    list[size_t(registry_index_)] = last;
    last->registry_index_ = registry_index_;
    list.pop_back();
    // Has to come last: when this sensor is itself the last entry, the lines above write its old
    // index back into it.
    registry_index_ = -1;
}

void kdr_sphere_sensor_t::set_receiver(const entity_t* r) {
    // A null entity leaves the previous receiver in place.
    if (r)
        receiver_id = r->id;
}

void kdr_sphere_sensor_t::send() {
    // The receiver is looked up by id at each send, so no pointer to it is held between passes.
    if (entity_t* r = entity_id_map_lookup(receiver_id))
        r->handle_message(message, nullptr);
}

bool kdr_sphere_sensor_t::project(float2& centre, float& r) {
    if (!current_camera)
        return false;
    const float3 world_centre = transform_point(center, get_world_matrix());
    centre = current_camera->world_to_playfield(world_centre);
    r = current_camera->world_size_to_playfield(world_centre, radius);
    return true;
}

bool kdr_sphere_sensor_t::overlaps(kdr_sphere_sensor_t& other) {
    float2 a, b;
    float ra, rb;
    if (!project(a, ra) || !other.project(b, rb))
        return false;
    const float dx = a.x - b.x, dy = a.y - b.y, r = ra + rb;
    // Comparing squares saves the root. Circles that only touch do not overlap: radii 1 and 2 with
    // centres 3 apart give 9 > 9, which is false.
    return r * r > dx * dx + dy * dy;
}

void kdr_sphere_sensor_t::test_all_pairs() {
    if (pass_running || registry().size() < 2)
        return;
    std::vector<kdr_sphere_sensor_t*>& sensors = pass_copy();
    sensors.assign(registry().begin(), registry().end());
    pass_running = true;
    const size_t n = sensors.size();
    // A sensor takes part until its deactivation: one that a message of the pass deactivated, or asked
    // to go, sends nothing more.
    auto taking_part = [&sensors](size_t k) { return sensors[k] && sensors[k]->is_active(); };
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n && taking_part(i); ++j) {
            if (!taking_part(j) || !sensors[i]->overlaps(*sensors[j]))
                continue;
            sensors[i]->send();
            // Checked again because the message just sent may have deactivated or deleted the
            // second sensor.
            if (taking_part(j))
                sensors[j]->send();
        }
    pass_running = false;
}

uint32_t kdr_sphere_sensor_t::registered_count() { return uint32_t(registry().size()); }

kdr_sphere_sensor_t* kdr_sphere_sensor_t::registered(uint32_t i) {
    return i < registry().size() ? registry()[i] : nullptr;
}
