/*
 * Registers leaderboard texts: a mostly regular one, one of damaged lines and one with another
 * header number.
 */
#include "seeds/seed_registry.h"

KD_FUZZ_SEEDS(leaderboards_file) {
    sink.add("boards.txt", "kelodrav leaderboards 1\n"
                           "Arcade_Hard 4294968297 25100 2a00000000000000 Player One\n"
                           "Arcade_Hard 7 18000 0500000000000000 Wing Seven\n"
                           "Story_Easy 8 -3 - eight\r\n\n"
                           "Story_Easy 8 40 ff the same user again\n");
    // 18446744073709551616 is 2^64 and 2147483648 is 2^31, each one past the unsigned 64-bit or
    // signed 32-bit maximum.
    sink.add("damaged.txt", "kelodrav leaderboards 1\nBad-name 1 5 - x\nB 18446744073709551616 5 - x\nB 1 5 0g x\n"
                            "B 1 2147483648 - x\nB 1 5 abc x\nB 1 5 - a\tb\nB 1 5\n");
    sink.add("header.txt", "kelodrav leaderboards 2\nB 1 5 - x\n");
}
