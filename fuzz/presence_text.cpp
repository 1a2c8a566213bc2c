// The rich-presence text over templates from the text database: byte 0 chooses the mode (-1 to 10), byte 1
// the number of context pairs (0 to 7), then two bytes per pair (id -2 to 5, value -3 to 20); the rest up to
// a zero byte is the mode's template, and each further zero-separated part the text of the stage,
// difficulty, boss and challenge keys the placeholders read. The text must end, be terminated where its
// length says, and be the fixed text of modes 8 to 10 and -1.
#include <cstring>
#include <string>
#include <vector>

#include "Core/text_database.h"
#include "Game/World/GlobalData/presence.h"
#include "Game/World/GlobalData/string_buffer.h"
#include "fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    const int32_t mode = int32_t(data[0] % 12) - 1;
    const size_t count = data[1] % 8;
    size_t at = 2;
    std::vector<presence_context_t> contexts;
    for (size_t i = 0; i < count && at + 1 < size; ++i, at += 2)
        contexts.push_back({int32_t(data[at] % 8) - 2, int32_t(data[at + 1] % 24) - 3});

    std::vector<std::string> parts(1);
    for (size_t i = at; i < size; ++i) {
        if (data[i] == 0)
            parts.emplace_back();
        else
            parts.back() += char(data[i]);
    }
    text_database.clear();
    if (mode >= 0 && mode < presence_mode_count)
        text_database.tables[0][stringhash(presence_mode_keys[mode]).value] = parts[0];
    const char* const keys[] = {"stage:ii:short", "stage:bokumono", "difficulty:hard", "boss:ophan:name",
                                "challenge:aim_01:name"};
    for (size_t k = 0; k < std::size(keys) && k + 1 < parts.size(); ++k)
        text_database.tables[0][stringhash(keys[k]).value] = parts[k + 1];

    string_buffer_t out;
    compose_presence_text(out, mode, int32_t(contexts.size()), contexts.empty() ? nullptr : contexts.data());
    if (std::strlen(out.c_str()) != out.length || (out.data && out.capacity <= out.length))
        __builtin_trap();
    if (mode == 9 && std::strcmp(out.c_str(), "-INVALID-") != 0)
        __builtin_trap();
    if ((mode == 8 || mode == 10 || mode == -1) && std::strcmp(out.c_str(), "-INTERNAL ERROR-") != 0)
        __builtin_trap();
    text_database.clear();
    return 0;
}
