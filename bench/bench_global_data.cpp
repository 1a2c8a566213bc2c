// The global game data.
//
// BM_BindingsFrame: one stage frame of control-binding work: update_control_bindings, then for each of
// two ships the pad, mouse and keyboard presets picked from the settings word and every query a ship
// makes of them (fire, sub-weapon, pilot ability, speed, both axes, role and mode switch), with the
// fire button, a stick, the d-pad, keys of a pair and the mouse in motion. "pct_of_frame" is its share
// of a 16.7 ms frame (budget: 2 us, 0.01 %).
//
// BM_GlobalDataLoad: the start-up load of a full "scenes/global_data" document (every key the class
// reads, lists of realistic length): reading the .bson, building the node with its properties and the
// post-load that copies it into the singleton (budget: 2 ms).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "Core/entity_metaobject.h"
#include "Core/property_types.h"
#include "Core/scene_loader.h"
#include "Game/World/GlobalData/global_data.h"
#include "Game/World/GlobalData/profile_records.h"
#include "Gui/input.h"
#include "Json/bson_writer.h"
#include "Json/json_bson.h"
#include "Platform/Input/input_devices.h"
#include "Platform/Window/window.h"
#include "support/bench_device.h"

namespace {

// Every key of the class with a value of its kind; lists and arrays of eight entries.
std::vector<uint8_t> full_document() {
    json_object_t doc;
    json_object_t& root = doc.get_or_add(name_hash("kdr_global_data_t")).make_object();
    const entity_metaobject_t* meta = kdr_global_data_t::get_factory();
    for (uint32_t i = 0; i < meta->property_count(); ++i) {
        const property_descriptor_t* d = meta->property_at(i);
        json_value_t& v = root.get_or_add(d->name_hash);
        switch (d->type_id) {
        case property_float: v.set_float(1.5f); break;
        case property_bool: v.set_bool(true); break;
        case property_string: v.set_string("scenes/global_data_bench"); break;
        case property_stringlist: {
            json_array_t& a = v.make_array();
            for (int k = 0; k < 8; ++k) {
                a.elements.emplace_back();
                a.elements.back().set_string("fonts/bench_" + std::to_string(k) + ":materials/bench");
            }
            break;
        }
        case property_array: {
            json_array_t& a = v.make_array();
            const bool pairs = dynamic_cast<const member_property_t<prop_array_t<int2>>*>(d) != nullptr;
            for (int k = 0; k < 8; ++k) {
                a.elements.emplace_back();
                if (!pairs) {
                    a.elements.back().set_int(k);
                    continue;
                }
                json_array_t& pair = a.elements.back().make_array();
                pair.elements.resize(2);
                pair.elements[0].set_int(k);
                pair.elements[1].set_int(k + 1);
            }
            break;
        }
        default: v.set_int(1); break;
        }
    }
    std::vector<uint8_t> bytes;
    json_write_bson(doc, bytes);
    return bytes;
}

void BM_GlobalDataLoad(benchmark::State& state) {
    const std::vector<uint8_t> bytes = full_document();
    for (auto _ : state) {
        std::unique_ptr<json_object_t> doc = json_read_bson(bytes.data(), bytes.size());
        entity_t* root = doc ? create_from_document(*doc) : nullptr;
        benchmark::DoNotOptimize(root);
        destroy_tree(root);
    }
    if (!kdr_global_data || kdr_global_data->stages.size() != 8) {
        state.SkipWithError("the document did not fill the global data");
        return;
    }
    state.counters["keys"] = double(kdr_global_data_t::get_factory()->property_count());
    state.counters["bytes"] = double(bytes.size());
    delete kdr_global_data;
    kdr_global_data = nullptr;
}
BENCHMARK(BM_GlobalDataLoad)->Unit(benchmark::kMicrosecond);

void BM_BindingsFrame(benchmark::State& state) {
    platform::reset_input_devices();
    platform::reset_window_system();
    platform::register_window_class({"bench bindings", platform::default_window_procedure});
    create_input(platform::create_window({"bench bindings", "bench", 0, 0, 0, 1280, 720}), false);
    kdr_global_data_t& g = ensure_global_data();
    GetActiveSettings()->options = 0x2A; // pad c, mouse b, keyboard b

    pad_state_t& pad = input->pads[0];
    pad.buttons = uint16_t(1u << 12 | 1u << 2); // fire and d-pad left
    pad.axes[0] = -77;
    pad.axes[1] = 90;
    *get_pad(-3) = pad;
    input->keyboard.keys[157] = 0x80; // RIGHT CONTROL for LEFT CONTROL
    input->keyboard.keys[77] = 0x80;  // NUMPAD 6 for RIGHT ARROW
    input->keyboard.previous_keys[184] = 0x80;
    input->mouse.cursor_dx = 7;
    input->mouse.cursor_dy = -3;
    input->mouse.current.buttons[0] = 1;

    float sum = 0;
    const auto ask = [&sum](const control_bindings_t& b) {
        sum += b.get_speed_factor() + b.get_horizontal() + b.get_vertical();
        sum += float(b.is_primary_held() + b.is_primary_released() + b.is_secondary_pressed() +
                     b.is_secondary_held() + b.is_gunner_held() + b.is_role_switch_held() +
                     b.is_mode_switch_pressed());
    };
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        g.update_control_bindings();
        for (int32_t ship : {0, -3}) {
            ask(*g.get_gamepad_bindings(ship));
            ask(*g.get_mouse_bindings());
            ask(*g.get_keyboard_bindings());
        }
        benchmark::DoNotOptimize(sum);
    }
    const double total = seconds_since(start);
    state.counters["pct_of_frame"] = total / double(state.iterations()) / bench_frame_seconds * 100.0;

    *get_pad(-3) = pad_state_t{};
    destroy_input();
    platform::reset_input_devices();
    platform::reset_window_system();
    delete kdr_global_data;
    kdr_global_data = nullptr;
    *GetActiveSettings() = cProfileSettings{};
}
BENCHMARK(BM_BindingsFrame)->Unit(benchmark::kNanosecond);

} // namespace
