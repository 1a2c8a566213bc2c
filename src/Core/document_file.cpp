/*
 * Opens a document by path, gets its bytes in full and hands them to the BSON or text parser,
 * which receives the caller's error pointer. A failed open is reported here and returns null.
 */
#include "Core/document_file.h"

#include <cstdint>
#include <vector>

#include "Core/binary_stream.h"
#include "Json/json_bson.h"
#include "Json/json_text.h"

std::unique_ptr<json_object_t> json_load_bson_file(const char* path, std::string* error) {
    binary_stream_t stream;
    if (!stream.open(path, "rb", false)) {
        if (error)
            *error = "cannot open the file";
        return nullptr;
    }
    // A memory source is parsed in place, without a copy.
    if (stream.is_memory())
        return json_read_bson(stream.data(), stream.size(), error);
    std::vector<uint8_t> bytes(stream.size());
    // A short read shrinks the buffer, so the parser does not see the unread zero bytes.
    bytes.resize(stream.read(bytes.data(), stream.size(), 0));
    return json_read_bson(bytes.data(), bytes.size(), error);
}

std::unique_ptr<json_object_t> json_load_text_file(const char* path, std::string* error) {
    binary_stream_t stream;
    if (!stream.open(path, "rb", false)) {
        if (error)
            *error = "cannot open the file";
        return nullptr;
    }
    std::string text(stream.size(), '\0');
    text.resize(stream.read(text.data(), stream.size(), 0));
    stream.close();
    return json_parse_text(text, error);
}
