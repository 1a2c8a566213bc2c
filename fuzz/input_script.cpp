// Input scripts of headless runs: whatever the bytes, the reader refuses them naming a line within
// the text (line 0: nothing to play), or gives a schedule of at most two commands a line, in order of
// update, whose numbers stay within their ranges.
#include <string_view>

#include "Platform/Input/input_script.h"
#include "fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    platform::input_script_t script;
    platform::input_script_error_t error;
    size_t lines = 1;
    for (char c : text)
        lines += c == '\n';
    if (!platform::parse_input_script(text, script, error)) {
        // Line 0 is the script as a whole: one with nothing to play.
        const bool nothing = error.reason.rfind("the script has no lines", 0) == 0;
        if ((error.line == 0) != nothing || error.line > lines || error.reason.empty() || !script.commands.empty())
            __builtin_trap();
        return 0;
    }
    if (script.commands.size() > 2 * lines)
        __builtin_trap();
    uint32_t last = 0;
    for (const platform::input_command_t& c : script.commands) {
        if (c.update < last || c.pad > 3)
            __builtin_trap();
        last = c.update;
        using C = platform::input_command_t;
        const bool ok = (c.kind == C::key && c.code >= 1) || (c.kind == C::mouse_button && c.code <= 7) ||
                        (c.kind == C::mouse_move && c.a >= -10000 && c.a <= 10000 && c.b >= -10000 && c.b <= 10000) ||
                        (c.kind == C::cursor && c.a >= 0 && c.a <= 16383 && c.b >= 0 && c.b <= 16383) ||
                        (c.kind == C::wheel && c.a >= -100 && c.a <= 100) || c.kind == C::pad_connect ||
                        (c.kind == C::pad_button && c.code <= 15) || (c.kind == C::pad_stick && c.code <= 3);
        if (!ok)
            __builtin_trap();
    }
    return 0;
}
