/*
 * Appends a readable dump of two blocks of a profile image to a string, each only when the image
 * is long enough for the whole block, so a short image gives less text or none.
 */
#include "Frontend/profile_progress_text.h"

#include <cstdio>

#include "Frontend/profile_image.h"
#include "Game/World/GlobalData/image_bytes.h"

void append_progress_text(std::string& out, const uint8_t* image, size_t length) {
    namespace pi = profile_image;
    char line[96];
    if (length >= pi::progress_offset + pi::progress_size) {
        out += "progress block (byte 20, 39 words)\n";
        for (size_t w = 0; w < pi::progress_size / 4; ++w) {
            const uint32_t v = image_load_u32(image + pi::progress_offset + 4 * w);
            // Eight words to a line: words 0, 8 and 16 get the indent, 7, 15 and 23 the newline.
            // Of 39 words the last is 38, and 38 % 8 is 6, so it needs its own test.
            std::snprintf(line, sizeof line, "%s0x%08x%s", w % 8 == 0 ? "  " : " ", v,
                          w % 8 == 7 || w + 1 == pi::progress_size / 4 ? "\n" : "");
            out += line;
        }
    }
    if (length >= pi::run_tracker_offset + pi::run_tracker_size) {
        const uint8_t* t = image + pi::run_tracker_offset;
        std::snprintf(line, sizeof line, "run tracker (byte 176)\n  continue used %u, clean stage streak %u, special used %u\n",
                      t[0], image_load_u32(t + 4), t[8]);
        out += line;
    }
}
