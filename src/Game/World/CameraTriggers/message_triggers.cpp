/*
 * Delivers configured messages to named entities and decides when a sphere volume does so. Both
 * trigger classes end in message_set_t::send, which looks the receivers up in current_stage at the
 * moment of sending. The range trigger's update brings its test point into local space, compares
 * the result with the outside byte and sends on a change. Receivers may send in turn from inside
 * handle_message, so sends can nest, and they share one depth counter.
 */
#include "Game/World/CameraTriggers/message_triggers.h"

#include <cstring>

#include "Core/property_types.h"
#include "Game/Actors/Player/kelodrav_player.h"
#include "Game/Scene/game_modes.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/World/CameraTriggers/kelodrav_camera.h"

namespace {

const char* const range_type_labels[] = {"story", "arcade", "both", nullptr};

// Range checkers whose authored spheres are a little too small for their waves.
const char* const widened_checkers[] = {"enemy_trash_A_range_checker", "enemy_trash_B_range_checker",
                                        "enemy_trash_C_range_checker", "enemy_trash_D_range_checker"};
constexpr float checker_widening = 1.2f;

// X is the entity class that owns the set. The prefix lets one class reflect two sets without a
// clash: "in." gives "in.receivers", "out." gives "out.receivers".
template <class X>
void add_message_set(entity_metaobject_t* m, const char* prefix, message_set_t X::*set) {
    const std::string p = prefix;
    // The descriptors keep their names only as hashes.
    add_record_property<stringlist_property_t>(m, (p + "receivers").c_str(), property_stringlist, set,
                                               &message_set_t::receivers);
    add_record_property<stringhash_property_t>(m, (p + "message").c_str(), property_stringhash, set,
                                               &message_set_t::message);
    add_record_property<json_property_t>(m, (p + "message_param").c_str(), property_json, set,
                                         &message_set_t::message_param);
}

} // namespace

KD_ENTITY_FACTORY(kdr_message_trigger_t, kdr_trigger_t, "Icons\\message_trigger.png") {
    add_message_set(this, "", &kdr_message_trigger_t::set);
}

KD_ENTITY_FACTORY(kdr_message_range_trigger_t, entity_t, "Icons\\message_trigger.png") {
    add_enum_property(this, "type", &kdr_message_range_trigger_t::type, range_type_labels);
    add_bool_property(this, "hemisphere", &kdr_message_range_trigger_t::hemisphere);
    add_bool_property(this, "activate_by_camera", &kdr_message_range_trigger_t::activate_by_camera);
    add_message_set(this, "in.", &kdr_message_range_trigger_t::in);
    add_message_set(this, "out.", &kdr_message_range_trigger_t::out);
}

namespace {

// The sends under way, nested in one another (main thread only, as all entity code).
int32_t nested_sends = 0;

} // namespace

void message_set_t::send() {
    kelodrav_scene_t* stage = current_stage;
    if (!stage || receivers.empty() || message.value == 0 || nested_sends >= max_nested_sends)
        return;
    // Raised before the loop because handle_message can come back into send. Leaving between here
    // and the decrement would keep the count up for good, and after 64 such exits nothing more
    // would be sent.
    ++nested_sends;
    for (const std::string& name : receivers) {
        entity_t* receiver = name == "scene_entity" ? stage : stage->find_by_name(name.c_str());
        if (receiver)
            receiver->handle_message(message, &message_param);
    }
    --nested_sends;
}

void kdr_message_range_trigger_t::post_load() {
    entity_t::post_load();
    for (const char* checker : widened_checkers) {
        // Scaling the three axes and not the translation widens the sphere about its own centre:
        // an axis of length 10 becomes 12.
        if (name.value != stringhash(checker).value)
            continue;
        // Kept as authored: a clone widens its already widened matrix once more.
        for (int r = 0; r < 3; ++r)
            initial_local_matrix.axis(r) = initial_local_matrix.axis(r) * checker_widening;
        break;
    }
}

bool kdr_message_range_trigger_t::is_outside(const float3& l) const {
    if (hemisphere && l.y < 0.0f)
        return true;
    // Negated so that a NaN coordinate counts as outside. (0, -0.5, 0) gives 0.25, inside the full
    // sphere, but with hemisphere set the test above has already put it outside.
    return !(l.x * l.x + l.y * l.y + l.z * l.z < 1.0f);
}

void kdr_message_range_trigger_t::update() {
    if ((type == trigger_type_story && !is_story_mode()) || (type == trigger_type_arcade && is_story_mode()))
        return;
    float3 p;
    if (activate_by_camera) {
        if (!current_camera)
            return;
        p = current_camera->virtual3d_to_world_matrix.translation();
    } else {
        kelodrav_player_t* player = current_stage ? current_stage->players[0] : nullptr;
        if (!player)
            return;
        p = player->get_world_matrix().translation();
    }
    float4x4 inverse;
    inverse.invert(get_world_matrix());
    const bool now_outside = is_outside(transform_point(p, inverse));
    // The byte changes after the send, so a handler running inside it still sees the old state. As
    // activation sets 1, a point already inside sends "in" on the first test.
    if (outside && !now_outside) {
        in.send();
        outside = 0;
    } else if (!outside && now_outside) {
        out.send();
        outside = 1;
    }
}
