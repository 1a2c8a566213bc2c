/*
 * Turns per-language subtitle documents into dialogs of timed lines and plays one dialog at a time
 * on the HUD. Loading builds the file path, parses the document and splits the speaker off each
 * line. A trigger fired below the manager then picks a dialog by name, and each update advances
 * that dialog's clock and shows the lines whose interval holds it. The triggers and the update
 * share current_dialog, an index into dialogs, and dialog_time. on_activated must have found the
 * five HUD elements before update shows anything.
 */
#include "Game/World/GlobalData/subtitles.h"

#include <algorithm>
#include <cmath>

#include "App/application.h"
#include "Core/document_file.h"
#include "Core/property_types.h"
#include "Core/string_utils.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/World/GlobalData/global_data.h"
#include "Game/World/GlobalData/profile_records.h"
#include "Gui/gui_text.h"
#include "Gui/gui_texture.h"
#include "Platform/Audio/audio_channel_group.h"
#include "Platform/Gpu/gpu_objects.h"
#include "Sound/sound.h"

namespace {

// Indexed by the language number, so the order is fixed by the stored language_index. Entry 0
// doubles as the fallback.
constexpr const char* language_suffixes[] = {"_eng", "_ger", "_spa", "_ita", "_fre",
                                             "_por", "_brz", "_hun", "_jap", "_chi"};

// The volume of effects and music while a line shows, and its change per frame.
constexpr float ducked_volume = 0.65f;
// Applied once per update and not scaled by time: the way from 1 to 0.65 takes about 35 updates.
constexpr float volume_step = 0.01f;
// A portrait texture this wide or narrower stands for no portrait.
constexpr float no_portrait_width = 4.0f;
// The room the text leaves for the portrait's frame.
constexpr float portrait_margin = 92.0f;

// The piece of the text from `from` for `count` bytes, cut to the text.
std::string_view piece(std::string_view text, size_t from, size_t count = std::string_view::npos) {
    // substr throws std::out_of_range when its start lies beyond the end, so such a start is
    // turned into an empty piece first.
    return from < text.size() ? text.substr(from, count) : std::string_view();
}

// Whole numbers count too, so a time may be written 2 as well as 2.5. A null v is a missing
// member; on false, out keeps its old value.
bool number(const json_value_t* v, float& out) {
    if (!v || (v->kind() != json_kind_float && v->kind() != json_kind_int))
        return false;
    out = v->as_float();
    return true;
}

// The pixel size of the first level of a held texture; false without one.
bool texture_pixel_size(const qor3d::texture_ref_t& ref, float& width, float& height) {
    using namespace platform;
    const qor3d::texture_record_t* record = ref.get();
    const gpu_base_texture_t* t = record ? record->texture.get() : nullptr;
    if (!t)
        return false;
    uint32_t w = 0, h = 0;
    // The casts below rest on this type value. A volume texture fills a description of its own
    // type, while cube and flat textures share the surface description.
    if (t->get_type() == gpu_rtype::volume_texture) {
        gpu_volume_desc_t d;
        if (gpu_failed(static_cast<const gpu_volume_texture_t*>(t)->get_level_desc(0, &d)))
            return false;
        w = d.width, h = d.height;
    } else {
        gpu_surface_desc_t d;
        const gpu_result r = t->get_type() == gpu_rtype::cube_texture
                                 ? static_cast<const gpu_cube_texture_t*>(t)->get_level_desc(0, &d)
                                 : static_cast<const gpu_texture_t*>(t)->get_level_desc(0, &d);
        if (gpu_failed(r))
            return false;
        w = d.width, h = d.height;
    }
    width = float(w);
    height = float(h);
    return true;
}

// The HUD entity of that name when it is of class T (or derived).
template <class T>
entity_ref_t<T> hud_element(entity_t* hud, stringhash name) {
    // The class is tested before the cast. An element of the wrong class gives the same empty
    // reference as a missing one, and update then does nothing.
    entity_t* e = hud ? hud->find_by_name_hash(name) : nullptr;
    return entity_ref_t<T>(e && e->is_kind_of(T::static_class_index()) ? static_cast<T*>(e) : nullptr);
}

// Shows the text beside a portrait of width w: right of a portrait on the left, left of one on the right.
void place_text(gui_text_t& text, const std::string& s, float w, bool portrait_left) {
    text.set_text(s.c_str());
    text.set_visible(true);
    // Only x is changed, and it is counted from pos.x. With w = 292 the text moves right by
    // trunc(200 * 0.5) = 100 for a left portrait, or left by trunc(384 * 0.5) = 192 for a right
    // one; trunc keeps the shift whole.
    float3 p = text.get_position();
    p.x = portrait_left ? text.pos.x + std::trunc((w - portrait_margin) * 0.5f)
                        : text.pos.x - std::trunc((w + portrait_margin) * 0.5f);
    text.set_position(p);
}

} // namespace

bool subtitles_enabled() { return (GetActiveSettings()->options >> 15) & 1u; }

subtitle_speaker_t subtitle_split_speaker(std::string_view text1) {
    subtitle_speaker_t s;
    const size_t close = text1.find('>');
    // Past this test the text holds both '<' and a later '>', so it has at least two characters
    // and text1[1] can be read.
    if (text1.empty() || text1[0] != '<' || close == std::string_view::npos) {
        s.text = text1;
        return s;
    }
    // An upper-case letter strictly between A and Z opens a speaker on the right; anything else there
    // is a marker for the left, and the name follows it.
    const char first = text1[1];
    std::string path = "textures/gui/";
    if (first > 'A' && first < 'Z') {
        s.left = false;
        // For "<Koss> Hello" close is 5, so four characters from index 1 give "Koss".
        path.append(piece(text1, 1, close - 1));
        path += "_right";
    } else {
        // With "<>" close is 1 and close - 2 would wrap to a huge count, taking in the rest of the
        // text. For "<_dryad> Hi" close is 7 and five characters from index 2 give "dryad".
        path.append(close > 2 ? piece(text1, 2, close - 2) : std::string_view());
    }
    s.portrait_path = path_normalise(path);
    s.portrait = hash_string(s.portrait_path);
    // Skips the '>' and one more character, whatever it is, so the separator is required:
    // "<Koss>Hello" would show "ello".
    s.text = piece(text1, close + 2);
    return s;
}

const char* subtitle_language_suffix(int32_t language) {
    return language >= 0 && language < int32_t(std::size(language_suffixes)) ? language_suffixes[language]
                                                                              : language_suffixes[0];
}

std::string subtitle_file_path(std::string_view file, int32_t language) {
    // "subtitles/stage1" in language 1 becomes "subtitles/stage1_ger.sub".
    return std::string(file) + subtitle_language_suffix(language) + ".sub";
}

void subtitle_read_document(const json_object_t& document, std::vector<subtitle_dialog_t>& dialogs,
                            std::vector<std::string>* portrait_paths) {
    for (const json_member_t& member : document.members) {
        // Added before its body is checked, so a dialog without lines can still be found by name;
        // starting it shows nothing.
        subtitle_dialog_t& dialog = dialogs.emplace_back();
        dialog.name = member.key;
        const json_object_t* body = member.value.object();
        const json_value_t* keys = body ? body->find(name_hash("keys")) : nullptr;
        const json_array_t* lines = keys ? keys->array() : nullptr;
        if (!lines)
            continue;
        dialog.lines.reserve(lines->size());
        for (const json_value_t& element : lines->elements) {
            const json_object_t* key = element.object();
            if (!key)
                continue;
            // Filled locally and added only when complete, so a skipped element leaves no
            // half-read line behind.
            subtitle_line_t line;
            const json_value_t* text1 = key->find(name_hash("text 1"));
            if (!number(key->find(name_hash("start time")), line.start_time) ||
                !number(key->find(name_hash("end time")), line.end_time) || !text1 || !text1->string())
                continue;
            subtitle_speaker_t speaker = subtitle_split_speaker(*text1->string());
            line.text1 = std::move(speaker.text);
            line.portrait = speaker.portrait;
            line.portrait_left = speaker.left;
            if (const json_value_t* text2 = key->find(name_hash("text 2")); text2 && text2->string())
                line.text2 = *text2->string();
            dialog.lines.push_back(std::move(line));
            // The path can be moved out here because the line already has its hash. A line without
            // a speaker adds an empty path, which keeps the list in step with the lines.
            if (portrait_paths)
                portrait_paths->push_back(std::move(speaker.portrait_path));
        }
    }
}

// ---- kdr_subtitle_manager_t

namespace {
const file_hint_t subtitle_file_hint{"subtitle files(*.sub)|*.sub", "subtitles"};
}

KD_ENTITY_FACTORY(kdr_subtitle_manager_t, entity_t, nullptr) {
    add_string_property(this, "subtitle_file", &kdr_subtitle_manager_t::subtitle_file, &subtitle_file_hint);
}

void kdr_subtitle_manager_t::post_load() {
    entity_t::post_load();
    load_subtitles();
}

void kdr_subtitle_manager_t::on_activated() {
    // Reset because the list is rebuilt below and an old index could then name another dialog.
    current_dialog = -1;
    entity_t* hud = current_stage ? current_stage->hud_scene.get() : nullptr;
    subtitle_text1 = hud_element<gui_text_t>(hud, name_hash("subtitle 1"));
    subtitle_text2 = hud_element<gui_text_t>(hud, name_hash("subtitle 2"));
    picture_left = hud_element<gui_texture_t>(hud, name_hash("subtitle picture"));
    picture_right = hud_element<gui_texture_t>(hud, name_hash("subtitle picture2"));
    subtitle_items = hud_element<gui_elem_t>(hud, name_hash("subtitle_items"));
    load_subtitles();
}

void kdr_subtitle_manager_t::load_subtitles() {
    // Cleared first, so each early exit leaves no dialogs. current_dialog is not touched here;
    // update checks it against the new size.
    dialogs.clear();
    if (subtitle_file.empty())
        return;
    const int32_t language = kdr_global_data ? kdr_global_data->language_index : 0;
    const std::unique_ptr<json_object_t> document =
        json_load_text_file(subtitle_file_path(subtitle_file, language).c_str());
    if (document)
        subtitle_read_document(*document, dialogs);
}

void kdr_subtitle_manager_t::start_dialog(const kdr_subtitle_trigger_t& trigger) {
    if (!subtitles_enabled())
        return;
    for (size_t i = 0; i < dialogs.size(); ++i)
        if (dialogs[i].name == trigger.dialog_name) {
            current_dialog = int32_t(i);
            dialog_time = 0.0f;
        }
}

void kdr_subtitle_manager_t::update() {
    gui_text_t* text1 = subtitle_text1.get();
    gui_text_t* text2 = subtitle_text2.get();
    gui_texture_t* left = picture_left.get();
    gui_texture_t* right = picture_right.get();
    gui_elem_t* items = subtitle_items.get();
    if (!text1 || !text2 || !left || !right || !items)
        return;
    // All is hidden at the start of each frame and only what is due is shown again, so a line
    // disappears by itself once its end time has passed.
    items->set_visible(false);
    text1->set_visible(false);
    text2->set_visible(false);
    left->set_visible(false);
    right->set_visible(false);
    // While subtitles are off the dialog's clock stands still as well, and the volumes are left as
    // they are.
    if (!subtitles_enabled())
        return;

    bool shown = false;
    if (current_dialog >= 0 && size_t(current_dialog) < dialogs.size()) {
        const float scale = current_stage ? current_stage->time_scale : 1.0f;
        // Dialog time follows the stage's time scale: at scale 0.5 and a step of 1/60 it grows by
        // 1/120 second.
        dialog_time += scale * (application ? application->step : 1.0f / 60.0f);
        for (const subtitle_line_t& line : dialogs[size_t(current_dialog)].lines) {
            if (!(line.start_time <= dialog_time && dialog_time <= line.end_time))
                continue;
            shown = true;
            items->set_visible(true);
            // An overlapping earlier line may have shown the picture on the other side in this
            // same pass.
            left->set_visible(false);
            right->set_visible(false);
            gui_texture_t& picture = line.portrait_left ? *left : *right;
            picture.set_visible(true);
            picture.set_texture(line.portrait);
            // Set only when texture_pixel_size succeeds. Otherwise the picture keeps its former
            // size, and the text is placed by that width.
            float w, h;
            if (texture_pixel_size(picture.texture, w, h)) {
                picture.set_width(w);
                picture.set_height(h);
                if (w <= no_portrait_width)
                    picture.set_visible(false);
            }
            place_text(*text1, line.text1, picture.get_width(), line.portrait_left);
            if (!line.text2.empty())
                place_text(*text2, line.text2, picture.get_width(), line.portrait_left);
        }
    }

    // The voice stands out: effects and music ease down while a line shows.
    platform::audio_channel_group_t* effects = sound_groups.effect_code_nonplayer;
    if (!effects)
        return;
    const float target = shown ? ducked_volume : 1.0f;
    float v = 1.0f;
    effects->get_volume(&v);
    // min and max stop the last step at the target: 0.655 goes to 0.65, not 0.645. A volume
    // already at the target takes the second branch and stays there.
    v = v < target ? std::min(v + volume_step, target) : std::max(v - volume_step, target);
    effects->set_volume(v);
    // Music is given the effects' new volume rather than easing from its own, so the two move
    // together.
    if (sound_groups.music_code)
        sound_groups.music_code->set_volume(v);
}

// ---- kdr_subtitle_trigger_t

KD_ENTITY_FACTORY(kdr_subtitle_trigger_t, kdr_trigger_t, nullptr) {
    add_stringhash_property(this, "dialog_name", &kdr_subtitle_trigger_t::dialog_name);
}

void kdr_subtitle_trigger_t::fire() {
    // The kind is tested before the cast; below any other parent, or none, firing has no effect.
    if (parent && parent->is_kind_of(kdr_subtitle_manager_t::static_class_index()))
        static_cast<kdr_subtitle_manager_t*>(parent)->start_dialog(*this);
}
