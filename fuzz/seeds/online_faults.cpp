/*
 * Registers comma-separated fault lists of call, answer and optional number; the last has a zero
 * number, an empty answer and an empty call.
 */
#include "seeds/seed_registry.h"

KD_FUZZ_SEEDS(online_faults) {
    sink.add("post.txt", "set_leaderboard_score:refuse:300");
    sink.add("several.txt", "file_write:throw,request_leaderboards:never,get_achievement:twice:2,");
    sink.add("offline.txt", "sign_in:refuse,set_leaderboard_score:never");
    sink.add("held.txt", "file_write:hold,sign_in:hold");
    sink.add("damaged.txt", "set_leaderboard_score:refuse:0,file_read::7,:answer");
}
