#pragma once
// gui_scene_t: the root of a GUI tree (menus, the HUD, loading screens). While active, its renderer
// is in the application's GUI overlay list with the scene's depth, so the overlay pass draws its
// top-level elements; the frontend manager hears when the scene becomes current and when it goes.
#include <cstdint>

#include "Core/scene.h"
#include "Render/render_world.h"

class gui_scene_t;

// Draws the scene's top-level GUI elements; it lives only in the GUI overlay list, never in the
// render world.
class gui_scene_renderer_t : public qor3d::renderobject_t {
public:
    // For each top-level child in order that is active, a GUI element and visible: its draw at the
    // origin, unturned, in white.
    void draw(uint32_t layer) override;

    gui_scene_t* scene = nullptr; // set on activation
};

class gui_scene_t : public scene_t {
    KD_ENTITY_CLASS(gui_scene_t)
public:
    gui_scene_t() = default;
    // A copy has a renderer of its own that is in no list.
    gui_scene_t(const gui_scene_t& other);
    // Takes its renderer out of the overlay list if it is still there, so that the next overlay
    // pass never draws a deleted scene.
    ~gui_scene_t() override;

    // Joins the overlay list with the scene's depth.
    void on_activated() override;
    void update() override {}
    // Tells the frontend, then leaves the overlay list (the last pair takes its place).
    void on_deactivated() override;
    // The scene's activation, then the frontend's scene-loaded notification.
    void activate(bool force) override;
    // Updates the children whatever the scene's own active and paused flags say.
    void update_tree() override;
    void deactivate() override;

    gui_scene_renderer_t renderer;

    // Reflected.
    uint8_t ingame = 0;
    uint8_t disable_gui = 0;
    float depth = 0.0f;

private:
    void leave_overlay_list();
};
