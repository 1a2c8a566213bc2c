/*
 * Writes the scene list as JSON to the file an environment variable names, or does nothing when
 * that is unset or empty; failures are told on stderr and the program goes on.
 */
#include "App/scene_report.h"

#include <cstdio>

#include "App/application.h"
#include "Core/entity.h"
#include "Platform/System/process.h"

void (*scene_report_members)(const entity_t* root, std::FILE* file) = nullptr;

void write_scene_report(const application_t& app) {
    const auto path = platform::environment_variable("KELODRAV_SCENE_REPORT");
    if (!path || path->empty())
        return;
    std::FILE* file = std::fopen(path->c_str(), "w");
    if (!file) {
        std::fprintf(stderr, "scene report: cannot write %s\n", path->c_str());
        return;
    }
    std::fputs("{\"scenes\": [", file);
    for (uint32_t i = 0; i < app.scene_count; ++i) {
        const entity_t* root = app.scenes[i];
        std::fputs(i ? ", " : "", file);
        if (!root) {
            std::fputs("null", file);
            continue;
        }
        uint32_t entities = 0;
        for (const entity_t* e = root; e; e = e->next_in_tree(root))
            ++entities;
        std::fprintf(file, "{\"name\": \"0x%08x\", \"entities\": %u, \"active\": %s", root->name.value, entities,
                     root->is_active() ? "true" : "false");
        // Called before the closing brace, so the hook's members land inside this root's object.
        if (scene_report_members)
            scene_report_members(root, file);
        std::fputs("}", file);
    }
    std::fputs("]}\n", file);
    // Buffered text may reach the disk only here, so a full disk can first show as a failed close.
    if (std::fclose(file) != 0)
        std::fprintf(stderr, "scene report: cannot write %s\n", path->c_str());
}
