// Subtitle files: the text reader, then the subtitle manager's reading of dialogs and lines. Whatever the
// bytes, the result is dialogs or none; every line kept has times and texts no longer than the input,
// and a portrait hash that is the hash of its normalised path (0 with no path).
#include <string_view>
#include <vector>

#include "Core/string_utils.h"
#include "Game/World/GlobalData/subtitles.h"
#include "Json/json_text.h"
#include "fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    json_text_error_t error;
    auto document = json_parse_text(text, error);
    if (!document) {
        // The place is within the text, and the fault is told in words.
        if (error.offset > size || error.line < 1 || error.column < 1 || error.column > error.offset + 1 ||
            error.what.empty())
            __builtin_trap();
        return 0;
    }
    std::vector<subtitle_dialog_t> dialogs;
    std::vector<std::string> paths;
    subtitle_read_document(*document, dialogs, &paths);
    if (dialogs.size() != document->size())
        __builtin_trap();
    size_t line = 0;
    for (const subtitle_dialog_t& d : dialogs)
        for (const subtitle_line_t& l : d.lines) {
            if (line >= paths.size() || l.text1.size() > size || l.text2.size() > size)
                __builtin_trap();
            const std::string& path = paths[line++];
            if (l.portrait != (path.empty() ? stringhash() : hash_string(path)) || !path_is_normalised(path))
                __builtin_trap();
        }
    if (line != paths.size())
        __builtin_trap();
    return 0;
}
