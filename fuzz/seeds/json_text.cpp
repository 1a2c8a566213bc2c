/*
 * Registers JSON-like texts that go beyond strict JSON with comments, single quotes and spare
 * commas.
 */
#include "seeds/seed_registry.h"

KD_FUZZ_SEEDS(json_text) {
    sink.add("empty_object.json", "{}");
    sink.add("members.json", R"({ "class": 'kdr_player_t', "name": "ship", "hp": 10, "speed": -1.5e3,
  "on": true, "off": false, "none": null, "pos": [1, 2.5, -3], "child": [ { "class": 'folder_t' } ], })");
    sink.add("comments.json", "// line\n{ /* block */ \"a\": 1 , , \"b\" : 'x' }\n");
    sink.add("literal_hashes.json", R"({ "0x12345678": '0x9abcdef0', "s": "tab\there \"quoted\"" })");
    sink.add("nested.json", R"({ "a": { "b": { "c": [ [ [ {} ] ] ] } } })");
    // This is not a raw string, so each doubled backslash reaches the seed as one.
    sink.add("escapes.json", "{ \"u\": \"\\u00e9\\n\\\\\", \"q\": 'single \\' quote' }");
}
