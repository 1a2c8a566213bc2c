#pragma once
// The boss health bar at the bottom of the HUD, opened by the stage's boss-bar handler with the names of
// the enemies it tracks. The list splits the bar into segments (an empty name ends one), each as wide as
// its enemies' share of the total hit points; a segment shrinks with its enemies' hit points, collapses
// when they are all destroyed, and once none is left the separators fade and the bar folds away.
//
// The screen outlives every stage: enemies and elements are held by id and looked up each frame; an
// enemy no longer found counts as destroyed.
#include <cstdint>
#include <vector>

#include "Core/entity.h"
#include "Game/Scene/hud_animators.h"
#include "Gui/gui_elem.h"
#include "Json/json_value.h"

class gui_texture_t;
class kelodrav_enemy_t;

class hud_boss_bar_t {
public:
    enum state_t : int32_t {
        unbound = 0,
        open_pending = 1,
        idle = 2,
        tracking = 3,
        collapsing = 4,
        separators_fading = 5,
        closing = 6,
    };

    struct segment_t {
        entity_ref_t<gui_elem_t> part_base; // may be missing
        entity_ref_t<gui_elem_t> part;
        entity_ref_t<gui_elem_t> separator; // may be missing
        int32_t share = 0;                  // units of the bar's width
        float max_hp = 0.0f;
        bool alive = false;
    };

    hud_boss_bar_t() { fader.set_rates(0.5f, 0.5f); }

    // Finds "boss_hp_bar" below the node (hidden) and one segment per child of its "parts"; an open that
    // came first starts now.
    void Bind(gui_elem_t* boss_node);
    // The handler's list of enemy names (strings; anything else reads as empty, a segment break), looked
    // up in the current stage; waits for the binding while unbound, else starts again with the new list.
    void Open(const message_params_t* params);
    // One frame of the state machine, then the fader.
    void Update();
    // The handler went away while the bar shows: idle at once, hidden.
    void Hide();
    // The HUD lets its GUI go: unbound again, no segments.
    void Release();

    // Segments the current list uses: one per break, at most one per part.
    size_t segment_count() const;

    entity_ref_t<gui_elem_t> root;
    entity_ref_t<gui_texture_t> base, frame_top, frame_right, frame_bottom, frame_left;
    hud_fader_t fader;
    int32_t state = unbound;
    float timer = 0.0f;
    float total_hp = 0.0f;
    std::vector<entity_ref_t<kelodrav_enemy_t>> enemies;
    std::vector<segment_t> segments;
    std::vector<int32_t> segment_ends; // per segment of the list: one past its last enemy

private:
    void Start();
    void Track();
    void Collapse();
    void Fold();
    // The enemies of segment i: [first, last).
    void segment_range(size_t i, size_t& first, size_t& last) const;
    // Any enemy of the range not destroyed; the hit points of those (the full ones of an enemy not in
    // play yet).
    bool segment_alive(size_t first, size_t last, float* hp) const;
    // The part_base shrinks towards its part's bottom edge; false when it is below one unit high (or
    // has no height to shrink).
    bool collapse_base(const segment_t& s);
};
