/*
 * Shows a profile's waiting unlock notices one at a time. OnOpen moves them out of the active
 * profile into the screen's own list, and ShowNext takes one from the front and sets its texts.
 * Update then drives the cycle of fading in, showing and fading out on one countdown timer, until
 * the list is empty and the screen closes. OnBeginClose returns what is still in the list to the
 * profile it came from, and OnTransitionDone chooses where the game goes next.
 */
#include "Frontend/Screens/unlock_screen.h"

#include <iterator>

#include "Frontend/Screens/screen_nodes.h"
#include "Frontend/frontend_manager.h"
#include "Frontend/frontend_report.h"
#include "Frontend/profile_data.h"
#include "Frontend/profile_system.h"
#include "Game/Scene/game_modes.h"
#include "Game/World/GlobalData/global_data.h"
#include "Gui/Widgets/menu_input.h"
#include "Gui/gui_textformatter.h"
#include "Gui/input.h"
#include "Gui/ui_input.h"
#include "Sound/sound_entity.h"

namespace {

constexpr float frame = 1.0f / 60.0f;

// This table and the ones below are read with the notice's index, so the position of a name
// matters. A null slot holds the place of an index that has no name.
constexpr const char* plane_names[] = {nullptr, "merenstein_c", "merenstein_b", nullptr, "soprano_b",
                                       nullptr, "liberator_b",  "merenstein_d", nullptr};
constexpr const char* pilot_names[] = {nullptr, "akyta_dryad", "durak", "lynthee_ytoo", "ronotra_koss", "myryan_magusa",
                                       "garai"};
constexpr const char* gunner_names[] = {"speed_up", "roll_back", "reflection"};
constexpr const char* stage_names[] = {nullptr, nullptr, "bokumono", "aiborg_factory", "cardinal_canyon",
                                       "last_enkie_city", "tira", "siriad"};
constexpr const char* boss_names[] = {"kolobok",    "acridoidea", "melkor",   "matouschka", "tsuchigumo",
                                      "papa_carlo", "libelle",    "angrenost", "steropes",  "b630214",
                                      "domus",      "palladion",  "ophan"};
constexpr const char* art_filter_names[] = {nullptr, "attribute_clash", "6510", "phosphor"};

// One kind's share of the text keys. The count travels with the names pointer, because the tables
// differ in length and the index has to be checked against the right one.
struct kind_row_t {
    const char* prefix;      // "plane:" ...
    const char* const* names;
    size_t count;
    const char* description; // the kind's description markup
};

// The array length is deduced from the table itself, so a name added to a table is counted without
// a second edit.
template <size_t N>
constexpr kind_row_t row(const char* prefix, const char* const (&names)[N], const char* description) {
    return {prefix, names, N, description};
}

// Kinds 1 to 6, which name what they unlock.
const kind_row_t named_kinds[] = {
    row("plane:", plane_names, "<k/unlock:plane:desc>"),
    row("character:", pilot_names, "<k/unlock:character:desc>"),
    row("gunner:", gunner_names, "<k/unlock:plane:desc>"), // a gunner shares the plane's description
    row("stage:", stage_names, "<k/unlock:stage:desc>"),
    row("boss:", boss_names, "<k/unlock:boss:desc>"),
    row("artfilter:", art_filter_names, "<k/unlock:artfilter:desc>"),
};

} // namespace

// Builds the shared start of the key once and closes it with a different ending for each text.
// Kind 1 with index 1 gives the title "<k/unlock:plane:merenstein_c:title>" and the description
// "<k/unlock:plane:desc>". The alternative narration sets no description of its own, so it gets
// "<k/unlock:alternative_narration:desc>".
void unlock_notice_texts(const cUnlockNotice& notice, std::string& title, std::string& description) {
    std::string key = "<k/unlock:";
    description.clear();
    if (notice.kind >= 1 && notice.kind <= 6) {
        // The rows stand in the order of the kinds: kind 4 reads row 3, the stages. Moving a row
        // would give a kind another's names.
        const kind_row_t& r = named_kinds[notice.kind - 1];
        // An index outside the table and a null slot both end as a null name. For a gunner,
        // indices 0 to 2 have names and 3 does not.
        const char* name = notice.index >= 0 && size_t(notice.index) < r.count ? r.names[notice.index] : nullptr;
        if (name) {
            key += r.prefix;
            key += name;
        }
        description = r.description;
    } else if (notice.kind == cUnlockNotice::alternative_narration) {
        key += "alternative_narration";
    } else if (notice.kind == cUnlockNotice::encyclopedia) {
        key += "encyclopedia";
    } else if (notice.kind == cUnlockNotice::challenge) {
        key += "challenge";
        description = "<k/unlock:challenge:desc>";
    }
    if (description.empty())
        description = key + ":desc>";
    title = key + ":title>";
}

cUIUnlockScreen::cUIUnlockScreen() : cUIScreen("unlock_screen", 0x83, 0x204) {}

void cUIUnlockScreen::Build() {
    gui_elem_t* root = gui_root.get();
    background = find_screen_node<gui_elem_t>(root, "background");
    title = find_screen_node<gui_textformatter_t>(root, "title");
    text = find_screen_node<gui_textformatter_t>(root, "text");
    unlock_sound = find_screen_node<sound_entity_t>(root, "sound_unlock");
}

void cUIUnlockScreen::OnOpen() {
    // Without profile data the list stays as it is. If it is empty, the screen still fades in,
    // waits and fades out before it closes.
    if (cPlayerProfileData* data = GetActiveProfileData()) {
        const std::vector<cUnlockNotice>& waiting = data->unlock_notices.Items();
        if (notices.capacity() < notices.size() + waiting.size())
            notices.reserve(notices.size() + waiting.size() + 4);
        // The notices are copied before the profile's list is cleared, since waiting may refer to
        // that very list.
        notices.insert(notices.end(), waiting.begin(), waiting.end());
        data->unlock_notices.Clear();
        notices_user = profile_system ? profile_system->active_user : -1;
        notices_profile = GetActiveProfile();
    }
    ShowNext();
    set_node_alpha(background.get(), 0.0f);
    state = FadingIn;
    timer = fade_time;
    fade_background = true;
    set_node_alpha(title.get(), 0.0f);
    set_node_alpha(text.get(), 0.0f);
}

void cUIUnlockScreen::ShowNext() {
    if (notices.empty())
        return;
    // Taken by value, because the erase on the next line destroys the element at the front. Once
    // removed, a notice counts as shown and is not given back, even if the screen closes while it
    // is still up.
    const cUnlockNotice notice = notices.front();
    notices.erase(notices.begin());
    std::string title_key, description;
    unlock_notice_texts(notice, title_key, description);
    if (gui_textformatter_t* t = title.get())
        t->set_text(title_key.c_str());
    if (gui_textformatter_t* t = text.get())
        t->set_text(description.c_str());
    frontend_report_notice(title.get(), text.get());
    if (sound_entity_t* s = unlock_sound.get())
        s->play(float3{0, 0, 0});
}

void cUIUnlockScreen::SetAlphas(float alpha) {
    set_node_alpha(title.get(), alpha);
    set_node_alpha(text.get(), alpha);
    // Between two notices the background keeps its alpha and the texts alone fade.
    if (fade_background)
        set_node_alpha(background.get(), alpha);
}

void cUIUnlockScreen::EndShowing() {
    state = FadingOut;
    timer = fade_time;
    // Decided when the fade out begins: with nothing left to show, the background goes out
    // together with the last texts.
    fade_background = notices.empty();
}

void cUIUnlockScreen::Update() {
    cUIScreen::Update();
    // The timer stands still until the opening transition is over, so the first notice gets its
    // full time.
    if (transition_running || !IsOpen())
        return;
    timer -= frame;
    switch (state) {
    case FadingIn:
        if (timer > 0.0f) {
            // The timer runs down from fade_time, so the fraction falls from 1 to 0 and is turned
            // round to make the alpha rise. At one sixtieth of a second per update, 0.3 seconds
            // take about 18 updates.
            SetAlphas(1.0f - smooth_step(timer / fade_time));
        } else {
            SetAlphas(1.0f);
            state = Showing;
            // Three seconds are about 180 updates, unless HandleInput ends the showing earlier.
            timer = show_time;
            fade_background = false;
        }
        break;
    case Showing:
        if (timer <= 0.0f)
            EndShowing();
        break;
    case FadingOut:
        if (timer > 0.0f) {
            SetAlphas(smooth_step(timer / fade_time));
        } else if (notices.empty()) {
            frontend_manager.CloseScreen(this);
        } else {
            // The texts are hidden before ShowNext replaces them, so the new notice starts its
            // fade from zero over a background that stays up.
            fade_background = false;
            state = FadingIn;
            timer = fade_time;
            set_node_alpha(title.get(), 0.0f);
            set_node_alpha(text.get(), 0.0f);
            ShowNext();
        }
        break;
    default: break;
    }
}

void cUIUnlockScreen::HandleInput(const ui_input_t& in) {
    cUIScreen::HandleInput(in);
    // A press during a fade is ignored. This also keeps a second press from restarting a fade out
    // that is already running.
    if (state != Showing)
        return;
    using namespace menu_input;
    if (confirm_pressed(in) || click(in) || key_pressed(in, key_enter) || key_pressed(in, key_space) ||
        key_pressed(in, key_escape) || (in.touch && in.touch->any_new_contact()))
        EndShowing();
}

void cUIUnlockScreen::OnTransitionDone() {
    // The method runs for the end of the opening too; where to go next is decided once the screen
    // has closed.
    if (IsOpen())
        return;
    const kdr_global_data_t& g = ensure_global_data();
    // The challenge test comes first, so that mode returns to the menu whatever its continues are.
    // Zero continues still lead to the next stage, while a negative count, boss training or a
    // score attack leads to the main menu.
    if (is_challenge_mode())
        frontend_manager.ReturnToMainMenu(0);
    else if (g.continues >= 0 && !is_boss_training() && !g.score_attack_flag)
        frontend_manager.StartGame(true);
    else
        frontend_manager.RequestState(cUI::MainMenu, cUI::None);
}

void cUIUnlockScreen::OnBeginClose() {
    cUIScreen::OnBeginClose();
    GiveBackNotices();
}

void cUIUnlockScreen::GiveBackNotices() {
    // Closed early (a sign-out closes everything): what was not shown waits again in the profile it
    // came from, ahead of what that profile unlocked since, never in the next user's screen.
    cPlayerProfile* profile = profile_system ? profile_system->GetUser(notices_user) : nullptr;
    // The index alone is not enough, as another profile may hold that slot by now. The pointer is
    // compared with the one noted in OnOpen, and on a mismatch the notices are dropped.
    cPlayerProfileData* data =
        profile && profile == notices_profile ? dynamic_cast<cPlayerProfileData*>(profile->data.get()) : nullptr;
    if (data && !notices.empty()) {
        // A copy, since the profile's list is emptied and refilled: with B and C unshown and D
        // unlocked since, it ends as B, C, D.
        const std::vector<cUnlockNotice> since = data->unlock_notices.Items();
        data->unlock_notices.Clear();
        for (const cUnlockNotice& n : notices)
            data->unlock_notices.Add(n);
        for (const cUnlockNotice& n : since)
            data->unlock_notices.Add(n);
    }
    notices.clear();
    notices_user = -1;
    notices_profile = nullptr;
}

void cUIUnlockScreen::OnReleaseGui() {
    background = {};
    title = {};
    text = {};
    unlock_sound = {};
}
