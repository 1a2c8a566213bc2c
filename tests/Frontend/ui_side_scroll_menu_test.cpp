/*
 * Drives a side-scroll menu screen with scripted input and checks its tiles, big pictures, slide
 * state, chosen entries and sounds. A test builds a scene from JSON text, puts a probe screen over
 * it, either through the frontend manager or bound by hand, and then steps it one update at a
 * time. The probe supplies numbered textures and records what was chosen, so entries can be read
 * back from the tiles. Sounds gather until played() is called, so tests call it before an action
 * whose sounds they compare: 2 goes with a slide, 1 with a choice, 3 with a refusal.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Frontend/ui_side_scroll_menu.h"
#include "Gui/gui_texture.h"
#include "Gui/ui_input.h"
#include "menu_fixture.h"

namespace {

// A carousel of `entries` entries whose tiles show "tex<n>"; refused entries play the refusal.
class probe_carousel_t : public cUISideScrollMenuScreen {
public:
    using cUISideScrollMenuScreen::cUISideScrollMenuScreen;
    // Texture n is the hash of "tex<n>", which shown() relies on to turn a tile's texture back
    // into an entry number. The start value is passed on unchecked, so a test can hand the screen
    // a current entry that is out of range.
    void FillEntries() override {
        entry_count = entries;
        textures.clear();
        for (int32_t i = 0; i < entries; ++i)
            textures.push_back(stringhash(("tex" + std::to_string(i)).c_str()));
        if (start >= 0)
            current = start;
    }
    // With an empty refused list this accepts every index, even when there are no entries.
    bool IsEntrySelectable(int32_t index) override {
        return std::find(refused.begin(), refused.end(), index) == refused.end();
    }
    void OnEntryChosen(int32_t index) override { chosen.push_back(index); }

    int32_t entries = 7;
    // A negative value leaves the screen's own current entry alone; zero or more overwrites it
    // when the entries are filled.
    int32_t start = -1;
    std::vector<int32_t> refused;
    std::vector<int32_t> chosen;
};

// Must match the "width" that carousel() writes for its tiles, since resting tiles are compared
// with it.
constexpr float tile_width = 80.0f;

// Builds the scenes, opens the probes and reads back the tiles. Its helpers reach into the
// screen's slots directly, so the order of the tiles in the scene matters: the visible ones come
// first and the last two are the spares used during a slide.
class Carousel : public MenuTest {
protected:
    // A carousel root: `tiles` tiles 100 apart at y 300 (80 x 60), `bigs` big pictures (the first a
    // 400 x 200 picture at (300, 50)), the arrows at the bottom corners.
    static std::string carousel(const std::string& name, int tiles, int bigs) {
        // Siblings repeat the same key, such as "gui_texture_t", within one JSON object, so the
        // scene format depends on duplicate keys being kept in order. The empty check puts a comma
        // before all but the first element.
        std::string t, b;
        for (int i = 0; i < tiles; ++i)
            t += std::string(t.empty() ? "" : ", ") + R"("gui_texture_t": {"name": "tile)" + std::to_string(i) +
                 R"(", "pos": [)" + std::to_string(100 * i) + R"(, 300, 0], "width": 80, "height": 60})";
        for (int i = 0; i < bigs; ++i)
            b += std::string(b.empty() ? "" : ", ") +
                 (i == 0 ? R"("gui_texture_t": {"pos": [300, 50, 0], "width": 400, "height": 200, )"
                         : R"("gui_elem_t": {)") +
                 R"("child": {"gui_text_t": {"name": "text"}, "gui_text_t": {"name": "description"}}})";
        return R"("gui_elem_t": {"name": ")" + name + R"(", "child": {"gui_elem_t": {"name": "menuitems", "child": {)" + t +
               R"(}}, "gui_elem_t": {"name": "menuitems_big", "child": {)" + b +
               R"(}}, "gui_texture_t": {"name": "arrow_left", "pos": [0, 450, 0], "width": 50, "height": 50},
               "gui_texture_t": {"name": "arrow_right", "pos": [700, 450, 0], "width": 50, "height": 50}}})";
    }

    // "boss_menu" becomes a probe, pushed on the empty stack (at x 0) and slid in.
    probe_carousel_t* open_probe(int32_t entries = 7) {
        // The registered screen is swapped before PushScreen(), which looks it up by name. The
        // registry then owns the probe, so the raw pointer returned here lasts only as long as
        // that registry entry.
        probe_carousel_t* p = nullptr;
        for (auto& s : frontend_manager.registry)
            if (s->name == "boss_menu") {
                auto made = std::make_unique<probe_carousel_t>("boss_menu", 0x100, 0);
                p = made.get();
                s = std::move(made);
            }
        EXPECT_NE(p, nullptr);
        EXPECT_EQ(p->flags, 0x324u);
        p->entries = entries;
        frontend_manager.PushScreen("boss_menu", false);
        // Thirty updates let the screen finish sliding in, which the x check confirms. The
        // played() below then drops the opening sounds, so a test starts with an empty record.
        updates(30);
        EXPECT_EQ(x_of(p), 0.0f);
        played();
        return p;
    }

    // A carousel of its own over the scene's root of that name, bound and opened at x 0.
    static std::unique_ptr<probe_carousel_t> bind(const char* name, int32_t entries) {
        // This screen never enters the manager's registry or stack, so frontend_manager.Update()
        // does not drive it: the caller owns it and must call HandleInput() and Update() itself.
        // The entry count and open_x are set first because OnOpen() lays the screen out.
        auto s = std::make_unique<probe_carousel_t>(name, 0x100, 0);
        s->entries = entries;
        s->open_x = 0;
        s->BindGui();
        s->OnOpen();
        return s;
    }

    static gui_texture_t* tile(cUISideScrollMenuScreen* s, int i) { return s->slots[size_t(i)].get(); }
    // Finds the entry by hashing candidate names, so it knows entries 0 to 99; a texture outside
    // them gives -1.
    static int32_t shown(cUISideScrollMenuScreen* s, int i) {
        const stringhash t = tile(s, i)->current_texture;
        for (int32_t e = 0; e < 100; ++e)
            if (t == stringhash(("tex" + std::to_string(e)).c_str()))
                return e;
        return -1;
    }
    // Covers the visible slots and leaves out the spares. A -1 means a hidden tile or a texture
    // that shown() cannot match.
    static std::vector<int32_t> row(cUISideScrollMenuScreen* s) {
        std::vector<int32_t> r;
        for (int i = 0; i < s->visible_slots; ++i)
            r.push_back(tile(s, i)->is_visible() ? shown(s, i) : -1);
        return r;
    }
    // One update with this input.
    static void frame(void (*set)() = nullptr, float x = 1200, float y = 500) {
        // Input is cleared first, so a key or button lasts for one frame unless the next call sets
        // it again. The default pointer (1200, 500) lies outside the tiles, the big picture and
        // both arrows.
        clear_input(x, y);
        if (set)
            set();
        frontend_manager.Update();
    }
};

// Four visible tiles show the entries at -2, -1, +1 and +2 from the current one, wrapped by the
// entry count; the current entry has no tile at rest. With 7 entries at 0 that gives 5, 6, 1, 2.
// With 3 entries both sides wrap to 1, 2, and a single entry fills all four tiles.
TEST_F(Carousel, TheTilesShowTheNeighboursOfTheCentreEntry) {
    start_with(carousel("c", 6, 5));
    const struct {
        int32_t entries, start;
        std::vector<int32_t> tiles;
        int32_t current;
    } rows[] = {
        {7, -1, {5, 6, 1, 2}, 0},
        {7, 3, {1, 2, 4, 5}, 3},
        {7, 9, {5, 6, 1, 2}, 0}, // out of range: the first
        {3, 0, {1, 2, 1, 2}, 0},
        {1, 0, {0, 0, 0, 0}, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.entries << " entries from " << r.start);
        auto c = std::make_unique<probe_carousel_t>("c", 0x100, 0);
        c->entries = r.entries;
        c->start = r.start;
        c->open_x = 0;
        c->BindGui();
        c->OnOpen();
        EXPECT_EQ(c->visible_slots, 4);
        EXPECT_EQ(c->current, r.current);
        EXPECT_EQ(row(c.get()), r.tiles);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(tile(c.get(), i)->position.x, 100.0f * float(i));
            EXPECT_EQ(tile(c.get(), i)->get_width(), tile_width);
        }
        // Six tiles make four visible slots and two spares, and the spares stay hidden while
        // nothing slides.
        EXPECT_FALSE(tile(c.get(), 4)->is_visible());
        EXPECT_FALSE(tile(c.get(), 5)->is_visible());
        // One big picture per entry, the current one shown; those without an entry hidden.
        for (int i = 0; i < 5; ++i) {
            // Visibility tells whether the picture has an entry, while alpha picks the current
            // one: with 7 entries all five pictures are visible, but four of them have alpha 0.
            gui_elem_t* big = c->bigs[size_t(i)].get();
            EXPECT_EQ(big->is_visible(), i < r.entries) << i;
            if (i < r.entries) {
                EXPECT_EQ(big->get_color().w, i == r.current ? 1.0f : 0.0f) << i;
            }
        }
        EXPECT_NE(c->texts[1].get(), nullptr);
        EXPECT_NE(c->descriptions[4].get(), nullptr);
        // The next row binds the same scene root again, so this screen lets go of it first.
        c->ReleaseGui();
    }
}

// A first slide takes six updates, and the update that sees the key already counts as the first.
// The loop therefore checks p = 1/6 to 5/6, and the sixth update ends the slide and makes the
// target current.
TEST_F(Carousel, ASlideToTheNextEntryFrameByFrame) {
    start_with(carousel("boss_menu", 6, 7));
    probe_carousel_t* c = open_probe();
    frame([] { key(205); });
    EXPECT_EQ(played(), std::vector<int>{2});
    ASSERT_EQ(c->scroll_state, cUISideScrollMenuScreen::sliding_next);
    EXPECT_EQ(c->target, 1);
    // Spare 4 brings the current entry in from the centre's right, spare 5 entry 3 from the far right.
    EXPECT_EQ(shown(c, 4), 0);
    EXPECT_EQ(shown(c, 5), 3);
    // Expected x of the six tiles, then the widths of tile 0 and spare 5. Half-way, at p = 3/6,
    // spare 5 has moved from 400 to 350 and is 80 * 0.5 = 40 wide.
    const struct {
        float x[6];
        float width0, width5;
    } frames[] = {
        // p = 1/6 .. 5/6: tile 0 stays and narrows, spare 5 widens, the others slide a gap left.
        {{0, 100 - 100 / 6.f, 200 - 100 / 6.f, 300 - 100 / 6.f, 200 - 100 / 6.f, 400 - 100 / 6.f}, 80 * 5 / 6.f, 80 / 6.f},
        {{0, 100 - 200 / 6.f, 200 - 200 / 6.f, 300 - 200 / 6.f, 200 - 200 / 6.f, 400 - 200 / 6.f}, 80 * 4 / 6.f, 80 * 2 / 6.f},
        {{0, 50, 150, 250, 150, 350}, 40, 40},
        {{0, 100 - 400 / 6.f, 200 - 400 / 6.f, 300 - 400 / 6.f, 200 - 400 / 6.f, 400 - 400 / 6.f}, 80 * 2 / 6.f, 80 * 4 / 6.f},
        {{0, 100 - 500 / 6.f, 200 - 500 / 6.f, 300 - 500 / 6.f, 200 - 500 / 6.f, 400 - 500 / 6.f}, 80 / 6.f, 80 * 5 / 6.f},
    };
    for (size_t k = 0; k < std::size(frames); ++k) {
        SCOPED_TRACE(k + 1);
        // The first frame is the one the slide started in.
        if (k > 0)
            frame();
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR(tile(c, i)->position.x, frames[k].x[i], 1e-3f) << i;
        EXPECT_NEAR(tile(c, 0)->get_width(), frames[k].width0, 1e-3f);
        EXPECT_NEAR(tile(c, 5)->get_width(), frames[k].width5, 1e-3f);
        EXPECT_TRUE(tile(c, 4)->is_visible() && tile(c, 5)->is_visible());
        // The two big pictures cross-fade with the same p that moves the tiles, so their alphas
        // add up to 1.
        const float p = float(k + 1) / 6.0f;
        EXPECT_NEAR(c->bigs[0].get()->get_color().w, 1.0f - p, 1e-4f);
        EXPECT_NEAR(c->bigs[1].get()->get_color().w, p, 1e-4f);
    }
    frame();
    EXPECT_EQ(c->scroll_state, cUISideScrollMenuScreen::idle);
    EXPECT_EQ(c->current, 1);
    // Around entry 1 the offsets -2, -1, +1, +2 give 6, 0, 2, 3, which puts entries 0 and 3 at x
    // 100 and 300, where the spares were heading.
    EXPECT_EQ(row(c), (std::vector<int32_t>{6, 0, 2, 3}));
    EXPECT_FALSE(tile(c, 4)->is_visible() || tile(c, 5)->is_visible());
    EXPECT_EQ(tile(c, 0)->get_width(), tile_width);
    EXPECT_EQ(c->bigs[0].get()->get_color().w, 0.0f);
    EXPECT_EQ(c->bigs[1].get()->get_color().w, 1.0f);

    // Back to the previous entry, half-way: the leaving tile on the right narrows, spare 5 grows at
    // the left edge.
    frame([] { key(203); });
    // With the key's own frame these two make three updates, so p is 3/6: tile 0 has gone from 0
    // to 50. Spare 5 shows entry 5, two before the target 0 modulo 7.
    frame();
    frame();
    ASSERT_EQ(c->scroll_state, cUISideScrollMenuScreen::sliding_previous);
    EXPECT_EQ(c->target, 0);
    EXPECT_NEAR(tile(c, 0)->position.x, 50.0f, 1e-3f);
    EXPECT_NEAR(tile(c, 3)->get_width(), 40.0f, 1e-3f);
    EXPECT_NEAR(tile(c, 5)->position.x, 0.0f, 1e-3f);
    EXPECT_NEAR(tile(c, 5)->get_width(), 40.0f, 1e-3f);
    EXPECT_EQ(shown(c, 4), 1);
    EXPECT_EQ(shown(c, 5), 5);
    updates(3);
    EXPECT_EQ(c->current, 0);
    EXPECT_EQ(row(c), (std::vector<int32_t>{5, 6, 1, 2}));
}

TEST_F(Carousel, HoldingRightSlidesAtOnceThenAfterThirtyOneUpdatesThenNeverCloserThanFive) {
    start_with(carousel("boss_menu", 6, 7));
    probe_carousel_t* c = open_probe();
    std::vector<int> starts, lengths, intervals;
    int started = -1;
    for (int u = 0; u < 120; ++u) {
        // A start is seen as a change from idle within one update, so the state has to be read
        // before the frame runs. The repeat interval is noted at that moment, as it shrinks while
        // the key stays down.
        const int32_t before = c->scroll_state;
        frame([] { key(205); });
        if (before == cUISideScrollMenuScreen::idle && c->scroll_state != cUISideScrollMenuScreen::idle) {
            starts.push_back(u);
            intervals.push_back(c->repeat.CurrentInterval());
            started = u;
        }
        if (started >= 0 && c->scroll_state == cUISideScrollMenuScreen::idle) {
            // Both the starting and the ending update count: a slide started at update 0 and idle
            // after update 5 has length 6.
            lengths.push_back(u - started + 1);
            started = -1;
        }
    }
    ASSERT_GE(starts.size(), 5u);
    EXPECT_EQ(starts[0], 0);
    EXPECT_EQ(starts[1], 31);
    for (size_t i = 2; i < starts.size(); ++i)
        EXPECT_GE(starts[i] - starts[i - 1], 5) << i;
    // By the end a slide lasts 4 updates but starts lie 5 apart, so one idle update falls between
    // two slides.
    EXPECT_EQ(starts.back() - starts[starts.size() - 2], 5);
    // Each slide lasts the repeat's interval: 6 at first, down to 4.
    EXPECT_EQ(lengths[0], 6);
    // The last slide may still be running when the loop stops, so lengths can be one shorter than
    // intervals.
    for (size_t i = 0; i < lengths.size(); ++i)
        EXPECT_EQ(lengths[i], intervals[i]) << i;
    EXPECT_EQ(lengths.back(), 4);
    // The current entry changes when a slide ends, so an unfinished one is not counted. Nine
    // finished slides, for instance, would leave 9 % 7 = 2.
    EXPECT_EQ(c->current, int32_t(starts.size() - (started >= 0 ? 1 : 0)) % 7);
}

// A click on an outer tile needs two slides and one on an inner tile a single slide. The offsets
// are kept modulo 7: 5 stands for two back and 6 for one back, so the rows lead from 0 to 5, 0, 6
// and 0 again.
TEST_F(Carousel, ATileClickOwesSlides) {
    start_with(carousel("boss_menu", 6, 7));
    probe_carousel_t* c = open_probe();
    const struct {
        float x;
        int32_t current_after;
    } rows[] = {{10, 5}, {310, 2}, {110, 6}, {210, 1}};
    int32_t current = 0;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.x);
        c->current = current;
        // Setting current by hand does not move the tiles, so they are laid out anew before the
        // click.
        c->LayoutSlots();
        frame([] { mouse_button(0); }, r.x, 310);
        for (int u = 0; u < 40; ++u)
            frame();
        EXPECT_EQ(c->current, (current + r.current_after) % 7);
        EXPECT_EQ(c->pending_steps, 0);
        const std::vector<int> sounds = played();
        // Each slide plays its own sound, so the count shows that the outer tiles moved in two
        // steps and did not jump.
        EXPECT_EQ(sounds.size(), r.current_after == 5 || r.current_after == 2 ? 2u : 1u);
        current = c->current;
    }
}

TEST_F(Carousel, ConfirmBackAndRefusal) {
    start_with(carousel("boss_menu", 6, 7));
    probe_carousel_t* c = open_probe();
    c->refused = {2};

    // Confirm during a slide chooses the entry it heads for; Space confirms.
    frame([] { key(205); });
    // The slide is in its second update and current is still 0, so choosing 1 shows that confirm
    // uses the target.
    frame([] { key(57); });
    EXPECT_EQ(c->chosen, std::vector<int32_t>{1});
    EXPECT_EQ(played(), (std::vector<int>{2, 1}));
    updates(6);
    const struct {
        const char* what;
        void (*input)();
        float x, y;
        int32_t current;
        std::vector<int32_t> chosen;
        std::vector<int> sounds;
    } rows[] = {
        {"enter", [] { key(28); }, 1200, 500, 1, {1}, {1}},
        {"pad confirm", [] { pad(12); }, 1200, 500, 1, {1}, {1}},
        {"click on the big picture", [] { mouse_button(0); }, 400, 100, 1, {1}, {1}},
        {"refused", [] { key(28); }, 1200, 500, 2, {}, {3}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        c->chosen.clear();
        c->current = r.current;
        // A frame without input separates this row's press from the previous one, and played()
        // discards the sounds made so far.
        frame();
        played();
        frame(r.input, r.x, r.y);
        EXPECT_EQ(c->chosen, r.chosen);
        EXPECT_EQ(played(), r.sounds);
        // Neither a choice nor a refusal closes the screen by itself.
        EXPECT_EQ(frontend_manager.TopScreen(), c);
    }
    // Holding the left button on the right arrow slides like the key.
    c->current = 0;
    frame([] { mouse_button(0); }, 710, 460);
    EXPECT_EQ(c->scroll_state, cUISideScrollMenuScreen::sliding_next);
    // Eight updates outlast the six-update slide, so the closing key below arrives after it.
    updates(8);
    frame([] { key(1); });
    EXPECT_NE(frontend_manager.TopScreen(), c);
}

TEST_F(Carousel, NoSlideWithoutTheTilesOrTheEntriesForIt) {
    start_with(carousel("short", 3, 2) + ", " + carousel("full", 6, 2));
    const ui_input_t in = get_ui_input();
    const auto hold_right = [&](cUISideScrollMenuScreen* s) {
        for (int u = 0; u < 40; ++u) {
            clear_input();
            key(205);
            s->HandleInput(in);
            s->Update();
        }
    };
    // Three tiles: one shows, nothing slides.
    auto short_row = bind("short", 5);
    // Two of the three tiles are set aside as spares, which leaves one visible slot. It shows the
    // entry after the current one.
    EXPECT_EQ(short_row->visible_slots, 1);
    EXPECT_EQ(row(short_row.get()), std::vector<int32_t>{1});
    hold_right(short_row.get());
    EXPECT_EQ(short_row->current, 0);
    EXPECT_TRUE(played().empty());

    // No entries: no tile, no big picture, no slide; confirm refuses. Entries beyond the big
    // pictures have none.
    auto empty = bind("full", 0);
    EXPECT_EQ(row(empty.get()), (std::vector<int32_t>{-1, -1, -1, -1}));
    EXPECT_FALSE(empty->bigs[0].get()->is_visible());
    hold_right(empty.get());
    EXPECT_EQ(empty->scroll_state, cUISideScrollMenuScreen::idle);
    EXPECT_TRUE(played().empty());
    // The probe's refused list is empty, so IsEntrySelectable() would agree; the refusal has to
    // come from there being no entries.
    empty->ChooseCurrentEntry();
    EXPECT_EQ(played(), std::vector<int>{3});
    EXPECT_TRUE(empty->chosen.empty());
    empty->ReleaseGui();

    auto more = bind("full", 5);
    hold_right(more.get());
    // Current cannot have wrapped back to 0: with starts at update 0, at 31 and then at least 5
    // apart, 40 updates hold at most three slides, fewer than the 5 entries.
    EXPECT_NE(more->current, 0);
}

// Elements vanish from the scene while the screen is still bound to them, first in the middle of a
// slide and later at rest. Much of this test has no expectation of its own: it passes by getting
// through the updates and still ending idle and unbound.
TEST_F(Carousel, DeletedTilesAndPicturesAreSkipped) {
    gui_scene_t* s = start_with(carousel("boss_menu", 6, 7));
    probe_carousel_t* c = open_probe();
    frame([] { key(205); });
    // The element is unlinked from its parent before its tree is destroyed, so the parent keeps no
    // pointer to it.
    const auto remove = [](entity_t* e) {
        e->parent->remove_child(e);
        destroy_tree(e);
    };
    remove(tile(c, 2));
    remove(tile(c, 5));
    // This is the picture of the entry being slid to, so the cross-fade loses its incoming half.
    remove(c->bigs[1].get());
    remove(s->find_by_name("arrow_right"));
    // The unary plus turns both lambdas into plain function pointers; without it the two branches
    // would have unrelated types. Odd updates press the key and even ones click where the right
    // arrow used to be.
    for (int u = 0; u < 60; ++u)
        frame(u % 2 ? +[] { key(205); } : +[] { mouse_button(0); }, 710, 460);
    // Clicks where the deleted tile 2 rested, then gives whatever slides are under way or owed 60
    // updates to finish.
    frame([] { mouse_button(0); }, 210, 310);
    for (int u = 0; u < 60; ++u)
        frame();
    EXPECT_EQ(c->scroll_state, cUISideScrollMenuScreen::idle);
    remove(c->bigs[0].get());
    frame([] { key(28); });
    frame([] { mouse_button(0); }, 400, 100);
    frontend_manager.PopScreen();
    updates(30);
    // The probe object still exists, as the registry owns it; popping the screen and letting it
    // slide out has only ended its binding to the scene.
    EXPECT_FALSE(c->IsBound());
}

} // namespace
