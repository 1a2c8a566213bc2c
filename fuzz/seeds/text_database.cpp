/*
 * Adds three string tables to the sink: one with several platform sections, one lacking "X360" and
 * one with multi-byte UTF-8 text.
 */
#include "seeds/seed_registry.h"

KD_FUZZ_SEEDS(text_database) {
    sink.add("language.loc", R"({ "X360": { "menu:start": "Start", "menu:quit": "Quit <k/menu:start>" },
        "WIN32": { "menu:start": "Press Enter", "x": 5 }, "other": { "menu:quit": "unused" } })");
    sink.add("no_x360.loc", R"({ "WIN32": { "a": "b" } })");
    sink.add("utf8.loc", "{ \"X360\": { \"k\": \"\xc3\xa9t\xc3\xa9 \xe6\x97\xa5\" } }");
}
