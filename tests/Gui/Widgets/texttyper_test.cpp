#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Core/scene_loader.h"
#include "Core/text_database.h"
#include "Gui/Widgets/logo_sequence.h"
#include "Gui/Widgets/texttyper.h"
#include "Gui/gui_text.h"
#include "Sound/sound_entity.h"
#include "Sound/sound_fixture.h"

namespace {

struct tree_deleter {
    void operator()(entity_t* e) const { destroy_tree(e); }
};

const char* const keys[][2] = {
    {"typer:ten", "abcdefghij"}, {"typer:five", "abcde"}, {"typer:three", "abc"},
    {"typer:two", "de"},         {"typer:accent", "h\xC3\xA9llo"},
};

// The HUD's "texttyper" tree: text elements under "texts", typing sounds under "sounds" (each its
// own loaded sound, so the channels tell which one played), bound as the HUD binds it.
class TextTyper : public SoundTest {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        fresh();
        for (const auto& k : keys)
            text_database.tables[0][stringhash(k[0]).value] = k[1];
        saved_logos_running_ = logos_running;
    }
    void TearDown() override {
        for (const auto& k : keys)
            text_database.tables[0].erase(stringhash(k[0]).value);
        logos_running = saved_logos_running_;
        tree_.reset();
        SoundTest::TearDown();
    }

    // A new typer and a sound system with no channel yet.
    void fresh() {
        tree_.reset();
        typer = texttyper_t();
        sound_system_shutdown();
        start_stereo();
        sound_ids_.clear();
        for (int i = 0; i < 3; ++i)
            sound_ids_.push_back(load(("sounds/type" + std::to_string(i)).c_str()));
    }

    // A tree with that many text elements and sounds, activated and bound.
    void build(int text_count, int sound_count) {
        std::string text = R"({"gui_elem_t": {"name": "texttyper", "child": {"gui_elem_t": {"name": "texts", "child": {)";
        for (int i = 0; i < text_count; ++i)
            text += std::string(i ? ", " : "") + R"("gui_text_t": {"text": "", "visible": false})";
        text += R"(}}, "entity_t": {"name": "sounds", "child": {)";
        for (int i = 0; i < sound_count; ++i)
            text += std::string(i ? ", " : "") + R"("sound_entity_t": {"sound_file": "sounds/type)" +
                    std::to_string(i) + R"("})";
        text += "}}}}}";
        tree_.reset(create_from_text(text));
        ASSERT_NE(tree_, nullptr) << text;
        tree_->activate(false);
        typer.bind(tree_.get());
        ASSERT_EQ(typer.texts.size(), size_t(text_count));
        ASSERT_EQ(typer.sounds.size(), size_t(sound_count));
    }

    gui_text_t& text(size_t i) { return *typer.texts.at(i).get(); }
    // What element i shows: its text while visible, else "-".
    std::string shown(size_t i) { return text(i).is_visible() ? text(i).get_text() : "-"; }
    // The typing sounds started so far, in order, by their index.
    std::vector<int> played() {
        std::vector<int> out;
        for (platform::audio_channel_t c : audio().live_channels()) {
            const platform::audio_sound_t s = info(c).sound;
            int index = -1;
            for (size_t i = 0; i < sound_ids_.size(); ++i)
                if (sound_ids_[i] == s)
                    index = int(i);
            out.push_back(index);
        }
        return out;
    }
    // Updates until the predicate holds (at most `limit`); the number of updates taken.
    template <class F>
    int until(F done, int limit = 2000) {
        int n = 0;
        while (!done() && n < limit) {
            typer.update();
            ++n;
        }
        return n;
    }

    texttyper_t typer;
    std::unique_ptr<entity_t, tree_deleter> tree_;
    std::vector<platform::audio_sound_t> sound_ids_;
    uint8_t saved_logos_running_ = 0;
};

// A count of updates for a time of whole frames: the float sum of 1/60 may take one more.
void expect_frames(int updates, int frames) {
    EXPECT_GE(updates, frames);
    EXPECT_LE(updates, frames + 1);
}

TEST_F(TextTyper, WithTheDefaultsALineWaitsTypesHoldsAndFades) {
    build(1, 3);
    logos_running = 1;
    typer.add_line("typer:ten");
    EXPECT_EQ(typer.state, texttyper_t::DELAY);
    EXPECT_EQ(shown(0), "-");

    // 0.5 s of nothing; the update that ends the delay shows the element empty.
    const int delay = until([&] { return typer.state == texttyper_t::TYPING; });
    expect_frames(delay, 30);
    EXPECT_EQ(shown(0), "");
    EXPECT_TRUE(played().empty());

    typer.update();
    EXPECT_EQ(shown(0), "a");
    EXPECT_EQ(played().size(), 2u);

    // Whole after 0.2 s of typing, one character per 0.02 s and one sound per new character.
    std::vector<std::string> seen{"a"};
    int typing = 1;
    while (typer.state == texttyper_t::TYPING && typing < 100) {
        typer.update();
        ++typing;
        if (shown(0) != seen.back())
            seen.push_back(shown(0));
    }
    expect_frames(typing, 12);
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "ab", "abc", "abcd", "abcde", "abcdef", "abcdefg", "abcdefgh",
                                              "abcdefghi", "abcdefghij"}));
    EXPECT_EQ(played().size(), 11u);
    EXPECT_EQ(typer.typed_before, 10);

    // Held for 1.75 s at full alpha.
    const int display = until([&] {
        EXPECT_EQ(text(0).get_color().w, 1.0f);
        return typer.state != texttyper_t::DISPLAY;
    });
    expect_frames(display, 105);
    EXPECT_EQ(typer.state, texttyper_t::FADE_OUT);
    EXPECT_EQ(shown(0), "abcdefghij");

    // Fades over 1 s: alpha = timer / fade time, falling by 1/60 per update.
    float last = 1.0f;
    int fade = 0;
    while (typer.state == texttyper_t::FADE_OUT && fade < 100) {
        typer.update();
        ++fade;
        if (typer.state != texttyper_t::FADE_OUT)
            break;
        const float a = text(0).get_color().w;
        EXPECT_NEAR(a, typer.timer / typer.fade_time, 1e-6f);
        EXPECT_NEAR(last - a, 1.0f / 60.0f, 1e-4f);
        last = a;
    }
    expect_frames(fade, 60);
    EXPECT_EQ(typer.state, texttyper_t::IDLE);
    EXPECT_EQ(shown(0), "-");
    EXPECT_EQ(logos_running, 0);
    EXPECT_EQ(played().size(), 11u);
}

// One extra sound at the start, then one per character, in turn; the count runs on over the lines
// of one message.
TEST_F(TextTyper, SoundsPlayInTurnAcrossTheLinesOfAMessage) {
    for (const std::vector<std::string>& message : {std::vector<std::string>{"typer:five"},
                                                    std::vector<std::string>{"typer:three", "typer:two"}}) {
        SCOPED_TRACE(message.front());
        fresh();
        build(2, 3);
        for (const std::string& key : message)
            typer.add_line(key);
        until([&] { return typer.state == texttyper_t::DISPLAY; });
        EXPECT_EQ(played(), (std::vector<int>{0, 1, 2, 0, 1, 2}));
        EXPECT_EQ(typer.typed_before, 5);
        EXPECT_EQ(typer.sound_counter, 6);
        if (message.size() == 2) {
            EXPECT_EQ(shown(0), "abc");
            EXPECT_EQ(shown(1), "de");
        }
    }
}

TEST_F(TextTyper, SkipAndHold) {
    build(1, 1);
    // In the delay: idle at once, nothing shown, nothing played.
    typer.add_line("typer:ten");
    typer.update();
    typer.skip();
    EXPECT_EQ(typer.state, texttyper_t::IDLE);
    until([] { return false; }, 60);
    EXPECT_EQ(shown(0), "-");
    EXPECT_TRUE(played().empty());

    // While typing: what is typed fades out.
    typer.reset();
    typer.add_line("typer:ten");
    until([&] { return typer.state == texttyper_t::TYPING; });
    until([] { return false; }, 3);
    const std::string partial = shown(0);
    EXPECT_EQ(partial, "ab");
    typer.skip();
    EXPECT_EQ(typer.state, texttyper_t::FADE_OUT);
    EXPECT_EQ(typer.timer, typer.fade_time);
    typer.update();
    EXPECT_EQ(shown(0), partial);
    EXPECT_LT(text(0).get_color().w, 1.0f);
    expect_frames(1 + until([&] { return typer.state == texttyper_t::IDLE; }), 60);
    EXPECT_EQ(shown(0), "-");

    // Held: the display stays until skipped, then fades.
    typer.reset();
    typer.configure(true, 0.5f, 0.02f, 1.75f, 1.0f);
    typer.add_line("typer:three");
    until([&] { return typer.state == texttyper_t::DISPLAY; });
    until([] { return false; }, 1000);
    EXPECT_EQ(typer.state, texttyper_t::DISPLAY);
    EXPECT_EQ(shown(0), "abc");
    typer.skip();
    EXPECT_EQ(typer.state, texttyper_t::FADE_OUT);

    // In the fade-out: idle at once, the texts left as they are.
    typer.skip();
    EXPECT_EQ(typer.state, texttyper_t::IDLE);
    EXPECT_EQ(shown(0), "abc");
}

TEST_F(TextTyper, CharactersAreCodePoints) {
    build(1, 1);
    typer.add_line("typer:accent");
    until([&] { return typer.state == texttyper_t::TYPING; });
    EXPECT_EQ(typer.boundaries, (std::vector<int32_t>{0, 1, 3, 4, 5, 6}));
    std::vector<std::string> seen;
    const int typing = until([&] {
        if (seen.empty() || shown(0) != seen.back())
            seen.push_back(shown(0));
        return typer.state != texttyper_t::TYPING;
    });
    expect_frames(typing, 6); // 5 periods of 0.02 s
    EXPECT_EQ(seen, (std::vector<std::string>{"", "h", "h\xC3\xA9", "h\xC3\xA9l", "h\xC3\xA9ll", "h\xC3\xA9llo"}));
    EXPECT_EQ(played().size(), 6u);
}

TEST_F(TextTyper, EmptyAndMissingKeysAndLinesQueuedWhileBusy) {
    build(3, 1);
    typer.add_line("");
    EXPECT_EQ(typer.state, texttyper_t::IDLE);
    typer.add_line("typer:no such key");
    EXPECT_EQ(typer.state, texttyper_t::IDLE);
    EXPECT_EQ(typer.lines, (std::vector<std::string>{"", ""}));
    typer.reset();

    // An empty line takes one update; a line queued while typing follows on the next element, which is
    // made visible and emptied first.
    text(1).set_text("stale");
    text(2).set_text("stale");
    typer.add_line("");
    typer.add_line("typer:three");
    EXPECT_EQ(typer.state, texttyper_t::DELAY);
    until([&] { return typer.state == texttyper_t::TYPING; });
    typer.update();
    EXPECT_EQ(typer.current_line, 1);
    EXPECT_EQ(shown(0), "");
    EXPECT_EQ(shown(1), "");
    typer.update();
    EXPECT_EQ(shown(1), "a");
    typer.add_line("typer:two");
    EXPECT_EQ(typer.state, texttyper_t::TYPING);
    until([&] { return typer.current_line == 2; });
    EXPECT_EQ(shown(1), "abc");
    EXPECT_EQ(shown(2), "");
    until([&] { return typer.state == texttyper_t::DISPLAY; });
    EXPECT_EQ(shown(2), "de");
    EXPECT_EQ(typer.typed_before, 5);
}

TEST_F(TextTyper, BindColourResetHideAndClear) {
    build(2, 2);
    // bind appends; without "texts" or "sounds" it binds nothing of that kind; other classes are left out.
    typer.bind(tree_.get());
    EXPECT_EQ(typer.texts.size(), 4u);
    EXPECT_EQ(typer.sounds.size(), 4u);
    std::unique_ptr<entity_t, tree_deleter> bare(create_from_text(
        R"({"gui_elem_t": {"child": {"gui_elem_t": {"name": "texts", "child": {"gui_elem_t": {}, "gui_text_t": {}}}}}})"));
    typer.bind(bare.get());
    typer.bind(nullptr);
    EXPECT_EQ(typer.texts.size(), 5u);
    EXPECT_EQ(typer.sounds.size(), 4u);
    typer.clear();
    typer.bind(tree_.get());

    typer.set_color({0.25f, 0.5f, 0.75f, 0.5f});
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(text(i).get_color().x, 0.25f);
        EXPECT_EQ(text(i).get_color().w, 0.5f);
    }

    typer.add_line("typer:three");
    typer.add_line("typer:two");
    until([&] { return typer.current_line == 1; });
    EXPECT_EQ(shown(0), "abc");

    // hide_texts: hidden at the colour with alpha 1; state and lines stay.
    typer.hide_texts();
    EXPECT_EQ(typer.state, texttyper_t::TYPING);
    EXPECT_EQ(typer.lines.size(), 2u);
    EXPECT_EQ(typer.typed_before, 0);
    EXPECT_EQ(typer.sound_counter, 0);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(shown(i), "-");
        EXPECT_EQ(text(i).get_color().x, 0.25f);
        EXPECT_EQ(text(i).get_color().w, 1.0f);
    }

    typer.update();
    typer.reset();
    EXPECT_EQ(typer.state, texttyper_t::IDLE);
    EXPECT_TRUE(typer.lines.empty());
    EXPECT_EQ(typer.typed_before, 0);
    EXPECT_EQ(shown(1), "-");
    EXPECT_EQ(text(1).get_color().w, 1.0f);
    EXPECT_EQ(typer.texts.size(), 2u);

    typer.add_line("typer:two");
    typer.clear();
    EXPECT_EQ(typer.state, texttyper_t::IDLE);
    EXPECT_TRUE(typer.lines.empty());
    EXPECT_TRUE(typer.texts.empty());
    EXPECT_TRUE(typer.sounds.empty());
    typer.update();
}

// Elements and sounds deleted while bound: the typer reads nothing freed. A deleted text's line is timed
// and sounded but shown nowhere; a deleted sound's turns play nothing and the others keep theirs.
TEST_F(TextTyper, ADeletedTextOrSoundIsSkipped) {
    build(2, 3);
    const auto remove = [](entity_t* e) {
        e->parent->remove_child(e);
        destroy_tree(e);
    };
    remove(tree_->find_by_name("sounds")->first_child->next_sibling);
    typer.add_line("typer:three");
    typer.add_line("typer:two");
    until([&] { return typer.state == texttyper_t::TYPING; });
    typer.update();
    EXPECT_EQ(shown(0), "a");
    remove(tree_->find_by_name("texts")->first_child);
    EXPECT_EQ(typer.texts[0].get(), nullptr);
    typer.set_color({1, 0, 0, 1});
    until([&] { return typer.state == texttyper_t::DISPLAY; });
    EXPECT_EQ(shown(1), "de");
    EXPECT_EQ(played(), (std::vector<int>{0, 2, 0, 2})) << "the turns of sound 1 play nothing";
    EXPECT_EQ(typer.sound_counter, 6);
    EXPECT_EQ(typer.typed_before, 5);

    logos_running = 1;
    until([&] { return typer.state == texttyper_t::IDLE; });
    EXPECT_EQ(shown(1), "-");
    EXPECT_EQ(logos_running, 0);
    typer.hide_texts();
    typer.reset();
    EXPECT_EQ(typer.texts.size(), 2u) << "bound until cleared";
}

// A period that is not a finite number acts as 0 (a delay, display or fade that is over at once, a
// line typed whole), so the typer always comes back to idle and clears the logo flag.
TEST_F(TextTyper, NonFinitePeriodsActAsZero) {
    build(1, 1);
    const float inf = std::numeric_limits<float>::infinity(), nan = std::nanf("");
    struct row_t {
        const char* what;
        float delay, per_character, display, fade;
    } rows[] = {
        {"start delay", inf, 0.02f, 1.75f, 1.0f},     {"start delay", nan, 0.02f, 1.75f, 1.0f},
        {"per character", 0.5f, inf, 1.75f, 1.0f},    {"per character", 0.5f, -inf, 1.75f, 1.0f},
        {"per character", 0.5f, nan, 1.75f, 1.0f},    {"display", 0.5f, 0.02f, inf, 1.0f},
        {"display", 0.5f, 0.02f, nan, 1.0f},          {"fade", 0.5f, 0.02f, 1.75f, inf},
        {"fade", 0.5f, 0.02f, 1.75f, nan},            {"fade", 0.5f, 0.02f, 1.75f, -inf},
        {"every one", nan, inf, inf, nan},
    };
    // The updates from queuing the line to idle, and the texts' alphas seen on the way.
    const auto run = [&](float delay, float per_character, float display, float fade, bool& alpha_finite) {
        typer.reset();
        typer.configure(false, delay, per_character, display, fade);
        logos_running = 1;
        typer.add_line("typer:ten");
        alpha_finite = true;
        const int n = until([&] {
            alpha_finite = alpha_finite && std::isfinite(text(0).get_color().w);
            return typer.state == texttyper_t::IDLE;
        });
        EXPECT_EQ(logos_running, 0);
        EXPECT_EQ(shown(0), "-");
        return n;
    };
    for (const row_t& r : rows) {
        SCOPED_TRACE(r.what);
        const auto zero = [](float v) { return std::isfinite(v) ? v : 0.0f; };
        bool finite = false, finite_zero = false;
        const int updates = run(r.delay, r.per_character, r.display, r.fade, finite);
        const int as_zero = run(zero(r.delay), zero(r.per_character), zero(r.display), zero(r.fade), finite_zero);
        EXPECT_LT(as_zero, 2000);
        EXPECT_EQ(updates, as_zero);
        EXPECT_TRUE(finite);
    }
}

// More lines than elements: the extra line is timed and sounded but shown nowhere. No typing period:
// each line whole in its first typing update.
TEST_F(TextTyper, ExtraLinesAndNoTypingPeriod) {
    build(1, 1);
    typer.add_line("typer:three");
    typer.add_line("typer:two");
    until([&] { return typer.current_line == 1; });
    const int second = until([&] { return typer.state == texttyper_t::DISPLAY; });
    expect_frames(second, 3);
    EXPECT_EQ(shown(0), "abc");
    EXPECT_EQ(typer.typed_before, 5);
    EXPECT_EQ(played().size(), 6u);

    for (float period : {0.0f, -1.0f, std::nanf("")}) {
        SCOPED_TRACE(period);
        typer.reset();
        typer.configure(false, 0.5f, period, 1.75f, 1.0f);
        typer.add_line("typer:ten");
        until([&] { return typer.state == texttyper_t::TYPING; });
        typer.update();
        EXPECT_EQ(typer.state, texttyper_t::DISPLAY);
        EXPECT_EQ(shown(0), "abcdefghij");
    }
}

} // namespace
