/*
 * Tests an element that shows one child at a time and moves on to the next as updates pass. Each
 * test builds a tree from text, activates it, steps it with update_tree and looks at which child
 * is visible. Frame times are checked as counts of updates, not by waiting.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Core/scene_loader.h"
#include "Gui/gui_elem_changer.h"

namespace {

struct tree_deleter {
    void operator()(entity_t* e) const { destroy_tree(e); }
};
using changer_ptr = std::unique_ptr<gui_elem_changer, tree_deleter>;

// Repeats the key "gui_elem_t" once per child. The comma after the properties is left out when
// there are none, so the text still parses. A failed load gives an empty pointer.
changer_ptr changer(const std::string& properties, int children = 3) {
    std::string text = R"({"gui_elem_changer": {)" + properties + (properties.empty() ? "" : ", ") + R"("child": {)";
    for (int i = 0; i < children; ++i)
        text += std::string(i ? ", " : "") + R"("gui_elem_t": {})";
    text += "}}}";
    entity_t* e = create_from_text(text);
    EXPECT_NE(e, nullptr) << text;
    changer_ptr c(static_cast<gui_elem_changer*>(e));
    if (c)
        c->activate(false);
    return c;
}

// The one visible child's position, -1 for none, -2 for several.
int shown(const gui_elem_changer& c) {
    // A second visible child turns the index into -2, and a third keeps it there because found is
    // no longer -1.
    int found = -1, i = 0;
    for (const entity_t* e = c.first_child; e; e = e->next_sibling, ++i)
        if (static_cast<const gui_elem_t*>(e)->is_visible())
            found = found == -1 ? i : -2;
    return found;
}

// The children shown in turn over the updates, each with the number of updates it stayed.
std::vector<std::pair<int, int>> runs(gui_elem_changer& c, int updates) {
    std::vector<std::pair<int, int>> out;
    // The child is looked up after each update, so the state straight after activation is not in
    // the list.
    for (int u = 0; u < updates; ++u) {
        c.update_tree();
        if (!out.empty() && shown(c) == out.back().first)
            ++out.back().second;
        else
            out.push_back({shown(c), 1});
    }
    return out;
}

TEST(GuiElemChanger, LoopedItShowsEachChildInTurnOncePerFrameTime) {
    changer_ptr c = changer(R"("frame_change_time": 0.2)");
    EXPECT_TRUE(c->playing);
    EXPECT_EQ(c->index, 0);
    // 54 updates cover four runs of twelve and part of a fifth. The fifth is cut short, so its
    // length is not checked below.
    const auto r = runs(*c, 12 * 4 + 6);
    ASSERT_GE(r.size(), 5u);
    EXPECT_EQ(r[0].first, 0);
    EXPECT_EQ(r[1].first, 1);
    EXPECT_EQ(r[2].first, 2);
    EXPECT_EQ(r[3].first, 0);
    EXPECT_EQ(r[4].first, 1);
    // 0.2 s is twelve updates of 1/60 s, counted from activation.
    for (int i = 0; i <= 3; ++i)
        EXPECT_NEAR(r[i].second, 12, 1) << i;
}

TEST(GuiElemChanger, NotLoopedItStopsOnTheLastChild) {
    // 0.1 s is six updates, so 60 leave ample time for a wrap, which would add a fourth run.
    changer_ptr c = changer(R"("frame_change_time": 0.1, "looped": false)");
    const auto r = runs(*c, 60);
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r.back().first, 2);
    EXPECT_FALSE(c->playing);
    EXPECT_EQ(c->index, 2);
}

TEST(GuiElemChanger, AFrameTimeOfZeroOrLessHoldsTheFrame) {
    for (const char* time : {"0", "-0.5"}) {
        changer_ptr c = changer(std::string(R"("frame_change_time": )") + time);
        const auto r = runs(*c, 10);
        ASSERT_EQ(r.size(), 1u) << time;
        EXPECT_EQ(r[0].first, 0) << time;
    }
}

TEST(GuiElemChanger, StartStopAndReactivation) {
    changer_ptr c = changer(R"("frame_change_time": 0.05)");
    // 0.05 s is three updates, so the fourth lands on the second child.
    runs(*c, 4);
    EXPECT_EQ(shown(*c), 1);
    c->stop(true);
    runs(*c, 20);
    EXPECT_EQ(shown(*c), 1) << "stopped, the frame stays";
    c->stop(false);
    EXPECT_EQ(shown(*c), 0);
    c->start(false);
    EXPECT_TRUE(c->playing);
    // Moved by hand so that the restart has something to reset.
    c->index = 2;
    c->start(true);
    EXPECT_EQ(shown(*c), 0) << "a restart begins at the first child";

    runs(*c, 4);
    ASSERT_EQ(shown(*c), 1);
    c->deactivate();
    c->activate(false);
    EXPECT_EQ(c->index, 0) << "every activation begins at the first child";
    c->update_tree();
    EXPECT_EQ(shown(*c), 0);

    changer_ptr empty = changer("", 0);
    EXPECT_FALSE(empty->playing) << "nothing to play";
    empty->start(true);
    EXPECT_FALSE(empty->playing);
    runs(*empty, 3);
}

} // namespace
