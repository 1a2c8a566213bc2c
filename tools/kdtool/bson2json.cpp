#include <cstdio>
#include <string>

#include "Json/json_bson.h"
#include "Json/json_text_writer.h"
#include "commands.h"
#include "file_io.h"

int cmd_bson2json(const kdtool_args& args) {
    if (args.size() != 1)
        return kdtool_fail("bson2json: give IN.bson");
    const std::string& in = args[0];
    std::string bytes, why;
    if (!kdtool_read_file(in, bytes, &why))
        return kdtool_fail("bson2json: " + in + ": " + why);
    if (bytes.empty())
        return kdtool_fail("bson2json: " + in + ": the file is empty");
    std::string error;
    auto doc = json_read_bson(bytes.data(), bytes.size(), &error);
    if (!doc)
        return kdtool_fail("bson2json: " + in + ": " + error);
    std::string text;
    if (!json_write_text(*doc, text, &error))
        return kdtool_fail("bson2json: " + in + ": cannot be written as text: " + error);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}
