#include <string>
#include <vector>

#include "Json/bson_writer.h"
#include "commands.h"
#include "file_io.h"
#include "text_document.h"

int cmd_json2bson(const kdtool_args& args) {
    if (args.size() != 2)
        return kdtool_fail("json2bson: give IN.json and OUT.bson");
    const std::string& in = args[0];
    std::string text, why;
    if (!kdtool_read_file(in, text, &why))
        return kdtool_fail("json2bson: " + in + ": " + why);
    auto doc = kdtool_parse_text(text, {.literal_hashes = true}, &why);
    if (!doc)
        return kdtool_fail("json2bson: " + in + ": " + why);
    std::string error;
    std::vector<uint8_t> bytes;
    if (!json_write_bson(*doc, bytes, &error))
        return kdtool_fail("json2bson: " + in + ": " + error);
    if (!kdtool_write_file(args[1], std::string(bytes.begin(), bytes.end()), &why))
        return kdtool_fail("json2bson: " + args[1] + ": " + why);
    return 0;
}
