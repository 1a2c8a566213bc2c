/*
 * Runs the boss hit point bar as a state machine stepped once per Update. Bind finds the GUI
 * elements and Open resolves the enemies; whichever comes second calls Start, which divides the
 * bar's width among the segments. From there the state goes from tracking to collapsing,
 * separators_fading, closing and back to idle, collapsing going straight to closing when there are
 * no segments. Enemies sit in one flat list that segment_ends cuts into ranges, so the two must be
 * rebuilt together.
 */
#include "Game/Scene/boss_bar.h"

#include <algorithm>

#include "Game/Actors/Enemies/kelodrav_enemy.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Gui/gui_texture.h"

namespace {

constexpr float frame_step = 1.0f / 60.0f;
// The part of the remaining gap closed per update: a width of 100 heading for 50 goes to 95, then
// 90.5.
constexpr float ease = 0.1f;
// Height kept per update: a base 20 high falls below 1 on the 29th.
constexpr float collapse_rate = 0.9f;
constexpr float separators_time = 0.5f;
constexpr float closing_time = 1.0f;

entity_ref_t<gui_texture_t> texture_ref(entity_t* e) {
    return entity_ref_t<gui_texture_t>(e && e->is_kind_of(gui_texture_t::static_class_index()) ? static_cast<gui_texture_t*>(e)
                                                                                                 : nullptr);
}
gui_texture_t* as_texture(gui_elem_t* e) {
    return e && e->is_kind_of(gui_texture_t::static_class_index()) ? static_cast<gui_texture_t*>(e) : nullptr;
}
void show(gui_elem_t* e, bool on) {
    if (e)
        e->set_visible(on);
}
void set_x(gui_elem_t* e, float x) {
    if (!e)
        return;
    float3 p = e->get_position();
    p.x = x;
    e->set_position(p);
}
void set_width(gui_elem_t* e, float w) {
    if (gui_texture_t* t = as_texture(e))
        t->set_width(w);
}
// The children of the root's child of that name, in order.
std::vector<gui_elem_t*> children_of(gui_elem_t* root, const char* name) {
    std::vector<gui_elem_t*> out;
    entity_t* holder = root ? root->find_by_name(name) : nullptr;
    for (entity_t* c = holder ? holder->first_child : nullptr; c; c = c->next_sibling)
        if (gui_elem_t* g = as_gui_elem(c))
            out.push_back(g);
    return out;
}

// The segment's share of the bar's width: 0 without a positive total (nothing to divide by), and held
// to the bar for hit points that are not numbers or run the other way.
int32_t share_of(int32_t width, float max_hp, float total_hp) {
    // Written as a negated comparison so that a total that is not a number is turned away along
    // with zero and negative ones.
    if (!(total_hp > 0.0f))
        return 0;
    // A width of 300 with 200 of 800 hit points gives 75. Fractions are cut off, and the test
    // below sends a result that is not a number to 0.
    const double v = double(width) * double(max_hp) / double(total_hp);
    return v > 0.0 ? int32_t(std::min(v, double(std::max(width, 0)))) : 0;
}

// An enemy still in play or not in play yet; one destroyed or gone is not.
bool destroyed(const kelodrav_enemy_t* e) {
    return !e || (e->is_active() && e->has_flag(kelodrav_enemy_t::dead));
}

} // namespace

void hud_boss_bar_t::Bind(gui_elem_t* boss_node) {
    // A missing node or bar leaves each reference empty, and the later steps check for null, so
    // the state still advances without anything to draw.
    gui_elem_t* r = boss_node ? as_gui_elem(boss_node->find_by_name("boss_hp_bar")) : nullptr;
    root = entity_ref_t<gui_elem_t>(r);
    base = texture_ref(r ? r->find_by_name("base") : nullptr);
    frame_top = texture_ref(r ? r->find_by_name("keretfent") : nullptr);
    frame_right = texture_ref(r ? r->find_by_name("keretjobb") : nullptr);
    frame_bottom = texture_ref(r ? r->find_by_name("keretlent") : nullptr);
    frame_left = texture_ref(r ? r->find_by_name("keretbal") : nullptr);
    if (r)
        r->set_visible(false);
    fader.attach(r);
    fader.set(0.0f);

    segments.clear();
    // The parts fix how many segments can be shown; bases and separators are matched to them by
    // position.
    for (gui_elem_t* part : children_of(r, "parts"))
        segments.push_back({{}, entity_ref_t<gui_elem_t>(part), {}, 0, 0.0f, false});
    // Bases and separators past the last part have no segment to go with.
    const std::vector<gui_elem_t*> bases = children_of(r, "part_bases");
    for (size_t i = 0; i < bases.size() && i < segments.size(); ++i)
        segments[i].part_base = entity_ref_t<gui_elem_t>(bases[i]);
    const std::vector<gui_elem_t*> separators = children_of(r, "separators");
    for (size_t i = 0; i < separators.size() && i < segments.size(); ++i)
        segments[i].separator = entity_ref_t<gui_elem_t>(separators[i]);

    // Read before the state is overwritten: an Open that came before the elements were bound is
    // carried out here.
    const bool pending = state == open_pending;
    state = idle;
    if (pending)
        Start();
}

void hud_boss_bar_t::Open(const message_params_t* params) {
    enemies.clear();
    segment_ends.clear();
    total_hp = 0.0f;
    kelodrav_scene_t* stage = current_stage;
    if (params) {
        for (const json_member_t& m : params->members) {
            const std::string* name = m.value.string();
            if (!name || name->empty()) {
                // An empty name, or a value that is not a string, closes the current segment. The
                // names a, b, empty, c store ends 2 and 3, giving the ranges 0 to 1 and 2 alone. A
                // name that finds no enemy is skipped without closing anything.
                segment_ends.push_back(int32_t(enemies.size()));
                continue;
            }
            entity_t* e = stage ? stage->find_by_name(name->c_str()) : nullptr;
            if (!e || !e->is_kind_of(kelodrav_enemy_t::static_class_index()))
                continue;
            auto* enemy = static_cast<kelodrav_enemy_t*>(e);
            enemies.emplace_back(enemy);
            total_hp += enemy->hp_for_difficulty();
        }
    }
    // Closes the last segment, so even a message without names yields one end.
    segment_ends.push_back(int32_t(enemies.size()));
    if (state == unbound)
        state = open_pending;
    else
        Start();
}

size_t hud_boss_bar_t::segment_count() const { return std::min(segment_ends.size(), segments.size()); }

// Needs i below segment_count(). Ends 1, 2 and 4 with only two parts give the ranges 0 up to 1 and
// 1 up to 4, the upper bound excluded.
void hud_boss_bar_t::segment_range(size_t i, size_t& first, size_t& last) const {
    first = i == 0 ? 0 : size_t(segment_ends[i - 1]);
    // Breaks past the last part are ignored: the last segment takes every enemy left.
    last = i + 1 == segment_count() ? enemies.size() : size_t(segment_ends[i]);
}

bool hud_boss_bar_t::segment_alive(size_t first, size_t last, float* hp) const {
    bool alive = false;
    float sum = 0.0f;
    for (size_t k = first; k < last; ++k) {
        const kelodrav_enemy_t* e = enemies[k].get();
        if (destroyed(e))
            continue;
        alive = true;
        // An enemy that is not active yet counts with its full hit points, so its segment does not
        // look damaged before it arrives.
        sum += e->is_active() ? e->current_hp : e->hp_for_difficulty();
    }
    if (hp)
        *hp = sum;
    return alive;
}

// Lays out the segments and begins the fade in. It reads the lists Open filled, and takes the
// bar's width only after the reactivation has restored it, since Fold shrinks the elements.
void hud_boss_bar_t::Start() {
    state = tracking;
    timer = 0.0f;
    gui_elem_t* r = root.get();
    if (r) {
        // Activation again restores the data's widths, heights, positions and colours.
        r->deactivate_now();
        r->activate_now(false);
        r->set_visible(true);
    }
    gui_texture_t* b = base.get();
    const int32_t width = b ? hud_whole(b->width_property) : 0;
    int32_t remaining = width;
    const size_t n = segment_count();
    for (size_t i = 0; i < n; ++i) {
        segment_t& s = segments[i];
        size_t first = 0, last = 0;
        segment_range(i, first, last);
        s.alive = segment_alive(first, last, nullptr);
        s.max_hp = 0.0f;
        for (size_t k = first; k < last; ++k)
            if (const kelodrav_enemy_t* e = enemies[k].get())
                s.max_hp += e->hp_for_difficulty();
        show(s.part_base.get(), s.alive);
        show(s.part.get(), s.alive);
        // A total of 0 gives the last segment the whole bar.
        if (i + 1 == n)
            s.share = remaining;
        else
            s.share = share_of(width, s.max_hp, total_hp);
        // The remainder doubles as the segment's x, so the first segment gets the highest x and
        // the last gets 0. With a width of 100 and three equal segments the shares are 33, 33 and
        // 34 at x 67, 34 and 0, the last absorbing what the division cut off.
        remaining -= s.share;
        for (gui_elem_t* e : {s.part.get(), s.part_base.get()}) {
            set_x(e, float(remaining));
            set_width(e, float(s.share));
        }
        if (gui_elem_t* sep = s.separator.get()) {
            sep->set_visible(i + 1 != n);
            set_alpha(sep, 1.0f);
            set_x(sep, float(remaining));
        }
    }
    // Elements beyond the segments in use are hidden, as an encounter may have fewer segments than
    // the layout has parts.
    for (size_t i = n; i < segments.size(); ++i)
        for (gui_elem_t* e : {segments[i].part.get(), segments[i].part_base.get(), segments[i].separator.get()})
            show(e, false);
    fader.current = 0.0f;
    fader.target = 1.0f;
}

void hud_boss_bar_t::Update() {
    switch (state) {
    case tracking:
        Track();
        break;
    case collapsing:
        Collapse();
        break;
    case separators_fading: {
        timer -= frame_step;
        const size_t n = segment_count();
        // Doubling maps the half second onto 1 to 0: at 0.5 left the input is 1, at 0.25 it is
        // 0.5.
        const float a = hud_smooth(std::clamp(2.0f * timer, 0.0f, 1.0f));
        // The last segment is left out because Start already hid its separator. Comparing i + 1
        // also avoids n - 1 wrapping when n is 0.
        for (size_t i = 0; i + 1 < n; ++i) {
            gui_elem_t* sep = segments[i].separator.get();
            if (timer <= 0.0f)
                show(sep, false);
            else
                set_alpha(sep, a);
        }
        if (timer <= 0.0f) {
            state = closing;
            timer = closing_time;
            fader.target = 0.0f;
        }
        break;
    }
    case closing:
        Fold();
        break;
    default:
        break;
    }
    fader.Update();
}

void hud_boss_bar_t::Track() {
    bool any_alive = false;
    const size_t n = segment_count();
    for (size_t i = 0; i < n; ++i) {
        segment_t& s = segments[i];
        // Bases of dead segments shrink while other segments are still being tracked.
        if (!s.alive) {
            collapse_base(s);
            continue;
        }
        // Set before the segment is tested again, so the update in which the last segment dies
        // still counts as alive and the state changes on the next one.
        any_alive = true;
        size_t first = 0, last = 0;
        segment_range(i, first, last);
        float hp = 0.0f;
        s.alive = segment_alive(first, last, &hp);
        gui_texture_t* part = as_texture(s.part.get());
        if (!s.alive) {
            show(s.part.get(), false);
        } else if (part) {
            // A segment without hit points to share shows full while alive.
            float fraction = s.max_hp > 0.0f ? hp / s.max_hp : 1.0f;
            // Only a value that is not a number differs from itself; infinite hit points divided
            // by an infinite maximum give one, and it would otherwise stay in the width for good.
            if (fraction != fraction)
                fraction = 0.0f; // hit points beyond any number

            const float target = float(s.share) * fraction;
            part->set_width(part->get_width() + (target - part->get_width()) * ease);
        }
    }
    if (!any_alive)
        state = collapsing;
}

void hud_boss_bar_t::Collapse() {
    bool still = false;
    const size_t n = segment_count();
    // The call stands first in the expression so that it runs for each segment; with the flag
    // first, the short circuit would stop the remaining bases from shrinking.
    for (size_t i = 0; i < n; ++i)
        still = collapse_base(segments[i]) || still;
    if (still)
        return;
    if (n > 0) {
        state = separators_fading;
        timer = separators_time;
    } else {
        state = closing;
        timer = closing_time;
        fader.target = 0.0f;
    }
}

// Shrinks the base by one step and returns true while it is at least 1 high. It can still be
// called after that, and the height simply keeps falling.
bool hud_boss_bar_t::collapse_base(const segment_t& s) {
    gui_texture_t* b = as_texture(s.part_base.get());
    if (!b)
        return false;
    b->set_height(b->get_height() * collapse_rate);
    gui_elem_t* part = s.part.get();
    gui_texture_t* pt = as_texture(part);
    const float part_height = pt ? pt->get_height() : 0.0f;
    const float part_y = part ? part->get_position().y : 0.0f;
    float3 p = b->get_position();
    // Keeps y plus height constant, so only one edge moves: for a part at y 100 with height 20, a
    // base now 18 high is put at 102, and the sum stays 120.
    p.y = part_height + part_y - b->get_height();
    b->set_position(p);
    return b->get_height() >= 1.0f;
}

void hud_boss_bar_t::Fold() {
    timer -= frame_step;
    // The closing time is 1 second, so the time left serves directly as the scale. For a width
    // property of 300 at 0.5 left, the width is 150 and the side frames stand at -75 and 75.
    // Scaling starts from the property, not the current width, so the shrink is linear and does
    // not compound.
    const float t = std::max(timer, 0.0f);
    gui_texture_t* b = base.get();
    for (gui_texture_t* e : {b, frame_top.get(), frame_bottom.get()})
        if (e)
            e->set_width(e->width_property * t);
    const float half = b ? 0.5f * b->width_property * t : 0.0f;
    set_x(frame_left.get(), -half);
    set_x(frame_right.get(), half);
    if (timer <= 0.0f) {
        enemies.clear();
        show(root.get(), false);
        state = idle;
    }
}

void hud_boss_bar_t::Hide() {
    // An unbound bar must keep that state, or the next Open would start at once instead of waiting
    // for Bind.
    if (state == unbound)
        return;
    timer = 0.0f;
    state = idle;
    show(root.get(), false);
}

// Drops the element references and the encounter together; being unbound again, a later Open waits
// for a new Bind.
void hud_boss_bar_t::Release() {
    root = {};
    base = frame_top = frame_right = frame_bottom = frame_left = {};
    fader.element = {};
    segments.clear();
    enemies.clear();
    segment_ends.clear();
    state = unbound;
}
