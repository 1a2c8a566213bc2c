#pragma once
// Subtitles: spoken dialogue shown in the HUD as one or two lines of text beside a speaker portrait on
// the left or the right. A manager placed in the stage loads the stage's subtitle file for the current
// language; subtitle triggers below it start a dialog by name. While a line is shown, effects and music
// are turned down so the voice stands out.
//
// A subtitle file is a text document with one member per dialog: its key is the dialog's name, its
// value an object whose "keys" array holds the lines in display order, each {"start time", "end time"
// (seconds of dialog time), "text 1", optionally "text 2"}. "text 1" starts with the speaker between
// angle brackets and one separator: "<Koss> Hello" shows "Hello" with textures/gui/koss_right on the
// right; a speaker whose first character is not an upper-case letter B to Y is a marker for the left,
// and the name after it names the portrait: "<_dryad> Hi" shows textures/gui/dryad on the left.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Core/entity.h"
#include "Core/entity_metaobject.h"
#include "Game/World/CameraTriggers/trigger.h"
#include "Json/json_value.h"

class gui_elem_t;
class gui_text_t;
class gui_texture_t;

struct subtitle_line_t {
    std::string text1; // as shown, without the speaker
    std::string text2;
    float start_time = 0.0f;
    float end_time = 0.0f;
    stringhash portrait; // the hash of the portrait texture's path; 0 for none
    bool portrait_left = false;
};

struct subtitle_dialog_t {
    std::vector<subtitle_line_t> lines;
    stringhash name;
};

// What "text 1" says of its speaker. A text that does not start with "<" or has no ">" names no
// speaker: no portrait (hash 0), on the left, shown whole. Pieces past the end of the text are empty.
struct subtitle_speaker_t {
    std::string portrait_path; // normalised; empty for none
    stringhash portrait;
    bool left = true;
    std::string text; // what is shown
};
subtitle_speaker_t subtitle_split_speaker(std::string_view text1);

// "_eng", "_ger", "_spa", "_ita", "_fre", "_por", "_brz", "_hun", "_jap", "_chi" for languages 0 to 9;
// any other language reads "_eng", as the text database does.
const char* subtitle_language_suffix(int32_t language);
// The file of a stage's subtitles: the name, the language's suffix and ".sub".
std::string subtitle_file_path(std::string_view file, int32_t language);

// Appends one dialog per member of the document, in order, and one line per element of its "keys"
// array. A dialog without a "keys" array has no lines; a line without a number "start time" and
// "end time" and a text "text 1" is skipped (a "text 2" that is not a text reads empty). With
// `portrait_paths`, the portrait path of every line kept is appended there, in the same order.
void subtitle_read_document(const json_object_t& document, std::vector<subtitle_dialog_t>& dialogs,
                            std::vector<std::string>* portrait_paths = nullptr);

class kdr_subtitle_trigger_t;

class kdr_subtitle_manager_t : public entity_t {
    KD_ENTITY_CLASS(kdr_subtitle_manager_t)
public:
    // The entity's post-load, then the subtitles.
    void post_load() override;
    // No dialog; the HUD's five subtitle elements are found by name; the subtitles are loaded again.
    void on_activated() override;
    // Hides the subtitles; while they are enabled, advances the current dialog, shows its lines whose
    // time has come (a later line over an earlier one) and eases the volume of effects and music toward
    // 0.65 while a line shows, back to 1 otherwise, by 0.01 a frame. Nothing without the five elements.
    void update() override;

    // Reads the stage's subtitle file for the current language; a missing or unreadable file, or an
    // empty `subtitle_file`, leaves no dialogs.
    void load_subtitles();
    // While subtitles are enabled in the player's settings, every dialog named as the trigger's becomes
    // the current one from its start (the last of equal names wins); otherwise nothing changes.
    void start_dialog(const kdr_subtitle_trigger_t& trigger);

    // Changed only by the stage update (the rewind may copy them while the main thread renders).
    int32_t current_dialog = -1;
    float dialog_time = 0.0f; // seconds since the dialog started

    // The HUD's elements: "subtitle 1", "subtitle 2", "subtitle picture" (left), "subtitle picture2"
    // (right) and "subtitle_items" (the background).
    entity_ref_t<gui_text_t> subtitle_text1;
    entity_ref_t<gui_text_t> subtitle_text2;
    entity_ref_t<gui_texture_t> picture_left;
    entity_ref_t<gui_texture_t> picture_right;
    entity_ref_t<gui_elem_t> subtitle_items;

    std::vector<subtitle_dialog_t> dialogs;

    // Reflected: the file's name without the language suffix and extension ("subtitles/stage1").
    std::string subtitle_file;
};

// Starts its dialog on the subtitle manager it sits below when it fires, under the rules of every
// trigger (path time, player plane, "trigger" message, delay, game-mode filter).
class kdr_subtitle_trigger_t : public kdr_trigger_t {
    KD_ENTITY_CLASS(kdr_subtitle_trigger_t)
public:
    // When the parent is a subtitle manager (or derives from one): its start_dialog with this trigger.
    void fire() override;

    // Reflected.
    stringhash dialog_name;
};

// Bit 15 of the active player's settings word: subtitles are shown.
bool subtitles_enabled();
