#include <cstdio>
#include <string>
#include <vector>

#include "Game/World/GlobalData/subtitles.h"
#include "commands.h"
#include "file_io.h"
#include "text_document.h"

// A subtitle file as the game's subtitle manager reads it: each dialog (by the hash of its name, which
// triggers match) and each line it keeps, with its times, side, portrait and the texts shown.
int cmd_sub(const kdtool_args& args) {
    if (args.size() != 1)
        return kdtool_fail("sub: give IN.sub");
    std::string bytes, why;
    if (!kdtool_read_file(args[0], bytes, &why))
        return kdtool_fail("sub: " + args[0] + ": " + why);
    const auto document = kdtool_parse_text(bytes, {}, &why);
    if (!document)
        return kdtool_fail("sub: " + args[0] + ": " + why + "; the game shows no subtitles from it");
    std::vector<subtitle_dialog_t> dialogs;
    std::vector<std::string> paths;
    subtitle_read_document(*document, dialogs, &paths);
    size_t lines = 0;
    for (const subtitle_dialog_t& d : dialogs) {
        std::printf("dialog 0x%08x: %zu line%s\n", d.name.value, d.lines.size(), d.lines.size() == 1 ? "" : "s");
        for (size_t i = 0; i < d.lines.size(); ++i, ++lines) {
            const subtitle_line_t& l = d.lines[i];
            std::printf("  line %zu: %g to %g s, %s, ", i, double(l.start_time), double(l.end_time),
                        l.portrait_left ? "left" : "right");
            if (paths[lines].empty())
                std::printf("no portrait (0x%08x)\n", l.portrait.value);
            else
                std::printf("portrait %s (0x%08x)\n", paths[lines].c_str(), l.portrait.value);
            std::printf("    text 1: %s\n", l.text1.c_str());
            if (!l.text2.empty())
                std::printf("    text 2: %s\n", l.text2.c_str());
        }
    }
    std::printf("%zu dialog%s, %zu line%s\n", dialogs.size(), dialogs.size() == 1 ? "" : "s", lines,
                lines == 1 ? "" : "s");
    return 0;
}
