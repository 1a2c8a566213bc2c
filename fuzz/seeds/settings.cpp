/*
 * Registers key=value texts with carriage-return or newline endings, including empty keys, padded
 * spaces and numbers beyond 32-bit or float range.
 */
#include "seeds/seed_registry.h"

KD_FUZZ_SEEDS(settings) {
    sink.add("settings.txt", "skip_logos=1\rvideomode=1\rwindow_width=1280\rwindow_height=720\rsoftware_sync=1\r"
                             "force_frameskip=-1\rplatform_client_id=abc\r");
    sink.add("resolution.txt", "width=1920\nheight=1080\n");
    sink.add("odd.txt", "=\r==\rkey\r key = 99999999999999999999 \rneg=-2147483649\rf=1e39\r");
}
