/*
 * Adds subtitle documents to the sink: one regular, one whose entries each depart from its shape,
 * an empty object and a cut text.
 */
#include "seeds/seed_registry.h"

KD_FUZZ_SEEDS(subtitles) {
    // The first two lines of "intro" overlap from 2 to 2.5, so both are current at once.
    sink.add("stage.sub", R"({
    "intro": {"keys": [
        {"start time": 0, "end time": 2.5, "text 1": "<Koss> Hello", "text 2": "there"},
        {"start time": 2, "end time": 4, "text 1": "<_dryad> Hi"}]},
    "outro": {"keys": [{"start time": 0.5, "end time": 1, "text 1": "<Zed> bye"}]}})");
    // The faults range from the whole entry down to the speaker tag, which appears empty, unclosed
    // and with backslashes.
    sink.add("outside_the_format.sub", R"({
    "no keys": {"lines": []}, "keys not a list": {"keys": 3}, "not an object": "x",
    "lines": {"keys": [{"end time": 1, "text 1": "<Koss> no start"}, {"start time": 0, "end time": 1, "text 1": 5},
                       "not a line", {"start time": 0, "end time": 1, "text 1": "<>", "text 2": [1]},
                       {"start time": 0, "end time": 1, "text 1": "<K"}, {"start time": 0, "end time": 1,
                        "text 1": "<_A\\B\\c> path"}]}})");
    sink.add("empty.sub", "{}");
    sink.add("truncated.sub", R"({"intro": {"keys": [{"start time": 0, "end time")");
}
