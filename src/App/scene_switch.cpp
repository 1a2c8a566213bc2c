#include <cstdio>

#include "App/application.h"
#include "App/application_hooks.h"
#include "Core/entity.h"
#include "Core/process_flags.h"
#include "Core/scene_loader.h"
#include "Gui/Widgets/logo_sequence.h"
#include "Gui/font.h"
#include "Render/material_programs.h"
#include "Render/resources.h"
#include "Render/state_cache.h"
#include "Sound/sound.h"

void application_t::switch_scenes(bool notify_frontend) {
    // Which names: every one, or the one pending. An index the list does not hold is a caller's
    // mistake; the running scenes stay rather than leaving nothing to show.
    int32_t first = 0, end = 0;
    if (pending_scene_index == switch_all) {
        end = scene_name_count;
    } else if (pending_scene_index >= 0 && pending_scene_index < scene_name_count) {
        first = pending_scene_index;
        end = first + 1;
    } else {
        pending_scene_index = no_switch;
        return;
    }

    if (notify_frontend && application_hooks.destroy_screens)
        application_hooks.destroy_screens();
    destroy_scene_trees();
    forget_cursor();

    qorrender::reset_state_cache();
    qor3d::release_resources(1);
    sound_release_levels(1);
    font_release_levels(1);
    reflection_cube.clear();
    caustics_texture.clear();

    logos_running = 0;
    frontend_stage_starting = 0;
    if (loading_overlay) {
        loading_overlay->activate(false);
        loading_overlay->deactivate();
    }

    root_scene = nullptr;
    for (int32_t i = first; i < end; ++i) {
        entity_t* scene = load_scene(scene_names[i].c_str());
        scenes[scene_count++] = scene;
        // Its slot stays empty and nothing of it runs; whoever waits for it is told by the slot.
        if (!scene && report_unloaded_scenes) {
            std::fprintf(stderr, "scene switch: \"%s\" could not be loaded (missing or damaged); it is left out\n",
                         scene_names[i].c_str());
            std::fflush(stderr);
        }
        // The window may have been closed while the document loaded: then nothing starts.
        if (!quit_requested.load()) {
            root_scene = scenes[0];
            if (!quit_requested.load() && scene)
                scene->activate(notify_frontend);
        }
        stage_swap_arrived = 0;
    }
    // Only the first stays active; the others wait, loaded, for the stage to switch to them.
    for (uint32_t i = 1; i < scene_count; ++i)
        if (scenes[i])
            scenes[i]->deactivate();
    // Whatever shader pairs the loaded materials can draw with are made now, not in play.
    qor3d::prepare_material_programs();

    setup_cursor();
    if (notify_frontend && application_hooks.create_screens)
        application_hooks.create_screens();
    pending_scene_index = no_switch;
}
