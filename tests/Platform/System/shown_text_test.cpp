#include <gtest/gtest.h>

#include <string>

#include "Platform/System/shown_text.h"

namespace {

// What a message may show of outside bytes: nothing a terminal acts on, nothing that splits the line,
// and no more than the limit.
TEST(ShownText, EscapesWhatIsNotPrintableAndCutsALongText) {
    using namespace std::string_literals;
    struct {
        std::string bytes;
        size_t limit;
        std::string shown;
    } rows[] = {
        {"enter", 32, "enter"},
        {"", 32, ""},
        {"\x1b[2J\x1b[31mred", 32, "\\x1b[2J\\x1b[31mred"},
        {"PK\x03\x04\x14\x00\x08\x00"s, 32, "PK\\x03\\x04\\x14\\x00\\x08\\x00"},
        {"a\nb\rc\td", 32, "a\\x0ab\\x0dc\\x09d"},
        {"\"quoted\" C:\\dir", 32, "\\x22quoted\\x22 C:\\x5cdir"},
        {"caf\xc3\xa9\x7f", 32, "caf\\xc3\\xa9\\x7f"},
        {std::string(32, 'w'), 32, std::string(32, 'w')},
        {std::string(33, 'w'), 32, std::string(32, 'w') + "... (33 bytes)"},
        // The limit counts the bytes given, not what they are shown as.
        {"\x01\x02\x03\x04", 2, "\\x01\\x02... (4 bytes)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.shown);
        EXPECT_EQ(platform::shown_text(row.bytes, row.limit), row.shown);
    }
}

} // namespace
