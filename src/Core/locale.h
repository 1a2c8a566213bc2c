#pragma once
// What the text database, the fonts, the GUI's button pictures and the localised particle textures
// read of the player's language. The global game data holds it (kdr_global_data->language_index reads
// as before) and points current_locale at itself while it is the game's data; each reader keeps its
// own neutral answer while current_locale is null (the text database's language 0, the keyboard and
// mouse pictures, a font name kept as it is, a particle texture left alone).
#include <cstdint>

struct locale_record_t {
    locale_record_t() = default;
    locale_record_t(const locale_record_t&) = default;
    locale_record_t& operator=(const locale_record_t&) = default;
    // A record that goes while current_locale points at it takes the pointer with it.
    ~locale_record_t();

    // 0 english, 1 german, 2 spanish, 3 italian, 4 french, 5 portuguese, 6 brazilian, 7 hungarian,
    // 8 japanese, 9 chinese. The program writes it once at start-up, before the text database loads.
    int32_t language_index = 0;
    // The button pictures the GUI shows: 0 pad, 3 keyboard and mouse (1 and 2 are further pad picture
    // sets nothing selects at run time). The frontend writes it after each input; a text formatter's
    // button-picture override sets 0 for the length of one layout and puts the value back.
    int32_t last_input_device = 3;
    // The frontend sets it while the credits text is shown: fonts keep their names in every language then.
    uint8_t credits_text_mode = 0;

    bool operator==(const locale_record_t&) const = default;
};

// The global game data's record while that data exists; null otherwise.
extern locale_record_t* current_locale;
