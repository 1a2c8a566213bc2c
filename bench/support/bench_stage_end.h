#pragma once
// Ends a stage bench: stops the stage and deletes its tree with the trees its stop queued, lets go of
// the resources it loaded, deletes the global data and unpublishes the stage, camera and application.
#include <memory>

#include "App/application.h"
#include "Core/deferred_deletion.h"
#include "Core/entity.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/World/CameraTriggers/kelodrav_camera.h"
#include "Game/World/GlobalData/global_data.h"
#include "Render/resources.h"

inline void end_bench_stage(entity_t* root, std::unique_ptr<application_t>& app) {
    if (root) {
        root->deactivate();
        destroy_queued_trees();
        destroy_tree(root);
    }
    qor3d::release_resources(0);
    delete kdr_global_data;
    kdr_global_data = nullptr;
    current_stage = nullptr;
    current_camera = nullptr;
    app.reset();
    application = nullptr;
}
