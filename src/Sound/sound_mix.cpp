/*
 * Makes every element of a mix's speaker matrices settable by name, and copies the finished
 * matrices into the sound system's per-category table when the entity activates. The factory walks
 * a table that pairs each property name with a small generated accessor function. Values must
 * therefore be in place before activation, because later property changes stay in the entity until
 * it is activated again.
 */
#include "Core/property_types.h"
#include "Sound/sound.h"
#include "Sound/sound_entity.h"

namespace {

// A name's position is the channel_group value, so "VOICE GROUP" stands for 2 and reordering the
// list would change what saved numbers mean. The null entry ends it.
const char* const mix_categories[] = {"EFFECT GROUP",      "MUSIC GROUP",         "VOICE GROUP",
                                      "MENU SOUND GROUP",  "EFFECT GROUP2",       "MASTER GROUP",
                                      "PREMIX51 LEFT",     "PREMIX51 RIGHT",      "PREMIX51 CENTER",
                                      "PREMIX51 LOWFREQ",  "PREMIX51 REAR LEFT",  "PREMIX51 READ RIGHT",
                                      nullptr};

// One matrix entry as a float property of its own ("stereo_to_51.front_left[1]").
class matrix_entry_property_t final : public float_property_t {
public:
    using accessor_t = float& (*)(sound_mix_t&);
    matrix_entry_property_t(const char* name, accessor_t entry)
        : float_property_t(stringhash(name), property_float, nullptr), entry_(entry) {}
    // The cast is unchecked, so this property may be registered for sound_mix_t alone. The using
    // line below keeps the base's other overloads visible, which this override would hide.
    float& member(entity_t* e) const override { return entry_(*static_cast<sound_mix_t*>(e)); }
    using float_property_t::member;

private:
    accessor_t entry_;
};

// A member pointer cannot name one array element, so each element gets a function of its own whose
// address the table can store.
template <auto Matrix, int I>
float& entry(sound_mix_t& m) {
    // The parentheses are needed because [] binds tighter than .* does.
    return (m.*Matrix)[I];
}

struct matrix_entry_t {
    const char* name;
    matrix_entry_property_t::accessor_t entry;
};

// For stereo sources the index is output times 2 plus input: low_freq is output 3, so low_freq[1]
// is 3 * 2 + 1 = 7.
const matrix_entry_t matrix_entries[] = {
    {"mono_to_stereo.left", entry<&sound_mix_t::mono_to_stereo, 0>},
    {"mono_to_stereo.right", entry<&sound_mix_t::mono_to_stereo, 1>},
    {"stereo_to_stereo.left[0]", entry<&sound_mix_t::stereo_to_stereo, 0>},
    {"stereo_to_stereo.left[1]", entry<&sound_mix_t::stereo_to_stereo, 1>},
    {"stereo_to_stereo.right[0]", entry<&sound_mix_t::stereo_to_stereo, 2>},
    {"stereo_to_stereo.right[1]", entry<&sound_mix_t::stereo_to_stereo, 3>},
    {"mono_to_51.front_left", entry<&sound_mix_t::mono_to_51, 0>},
    {"mono_to_51.front_right", entry<&sound_mix_t::mono_to_51, 1>},
    {"mono_to_51.front_center", entry<&sound_mix_t::mono_to_51, 2>},
    {"mono_to_51.low_freq", entry<&sound_mix_t::mono_to_51, 3>},
    {"mono_to_51.back_left", entry<&sound_mix_t::mono_to_51, 4>},
    {"mono_to_51.back_right", entry<&sound_mix_t::mono_to_51, 5>},
    {"stereo_to_51.front_left[0]", entry<&sound_mix_t::stereo_to_51, 0>},
    {"stereo_to_51.front_left[1]", entry<&sound_mix_t::stereo_to_51, 1>},
    {"stereo_to_51.front_right[0]", entry<&sound_mix_t::stereo_to_51, 2>},
    {"stereo_to_51.front_right[1]", entry<&sound_mix_t::stereo_to_51, 3>},
    {"stereo_to_51.front_center[0]", entry<&sound_mix_t::stereo_to_51, 4>},
    {"stereo_to_51.front_center[1]", entry<&sound_mix_t::stereo_to_51, 5>},
    {"stereo_to_51.low_freq[0]", entry<&sound_mix_t::stereo_to_51, 6>},
    {"stereo_to_51.low_freq[1]", entry<&sound_mix_t::stereo_to_51, 7>},
    {"stereo_to_51.back_left[0]", entry<&sound_mix_t::stereo_to_51, 8>},
    {"stereo_to_51.back_left[1]", entry<&sound_mix_t::stereo_to_51, 9>},
    {"stereo_to_51.back_right[0]", entry<&sound_mix_t::stereo_to_51, 10>},
    {"stereo_to_51.back_right[1]", entry<&sound_mix_t::stereo_to_51, 11>},
};

} // namespace

KD_ENTITY_FACTORY(sound_mix_t, entity_t, "Icons\\sound.png") {
    add_enum_property(this, "channel_group", &sound_mix_t::channel_group, mix_categories);
    for (const matrix_entry_t& e : matrix_entries)
        add_property(new matrix_entry_property_t(e.name, e.entry));
}

// A category outside the table has no matrices to set.
void sound_mix_t::on_activated() {
    // The index is signed, so -1 has to be caught as well as values past the end, or the copies
    // would write outside the table.
    if (channel_group < 0 || channel_group >= sound_category_count)
        return;
    sound_mix_matrices_t& m = sound_category_mix[channel_group];
    // Lengths come from this entity's arrays (2, 4, 6 and 12 floats), so the destination arrays
    // must be at least as long.
    std::copy(std::begin(mono_to_stereo), std::end(mono_to_stereo), m.mono_to_stereo);
    std::copy(std::begin(stereo_to_stereo), std::end(stereo_to_stereo), m.stereo_to_stereo);
    std::copy(std::begin(mono_to_51), std::end(mono_to_51), m.mono_to_51);
    std::copy(std::begin(stereo_to_51), std::end(stereo_to_51), m.stereo_to_51);
}
