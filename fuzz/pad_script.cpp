// Pad scripts of headless runs and the attract demos the content writes in the same text: whatever the
// bytes, the reader refuses them naming a line within the text (line 0: nothing to play), or gives at
// most one pad state a line, in order of frame, with only the named buttons; the demo's record made of
// them ends at the last line's frame (or the record's room) and never holds the start button.
#include <algorithm>
#include <cstdint>
#include <string_view>

#include "Game/Scene/attract_demo.h"
#include "Platform/Input/pad_script.h"
#include "fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    platform::pad_script_t script;
    platform::pad_script_error_t error;
    size_t lines = 1;
    for (char c : text)
        lines += c == '\n';
    if (!platform::parse_pad_script(text, script, error)) {
        // Line 0 is the script as a whole: one with nothing to play.
        const bool nothing = error.reason.rfind("the script has no lines", 0) == 0;
        if ((error.line == 0) != nothing || error.line > lines || error.reason.empty() || !script.lines.empty())
            __builtin_trap();
        return 0;
    }
    if (script.lines.size() > lines)
        __builtin_trap();
    uint32_t last = 0;
    for (const platform::pad_script_line_t& l : script.lines) {
        // Bits 10 and 11 are no buttons of the pad: the game derives them from the triggers.
        if (l.frame < last || (l.gamepad.buttons & 0x0c00) != 0)
            __builtin_trap();
        last = l.frame;
    }
    static kdr_attract_record_t record;
    attract_record_from_script(script, record);
    const int64_t end = script.lines.empty() ? 0 : int64_t(last) + 1;
    if (record.count != std::min<int64_t>(end, kdr_attract_record_t::capacity))
        __builtin_trap();
    for (int32_t f = 0; f < record.count; ++f)
        if (record.frames[f].buttons & pad_start_bit)
            __builtin_trap();
    return 0;
}
