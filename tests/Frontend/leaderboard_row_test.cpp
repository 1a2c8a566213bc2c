/*
 * Checks the typed column values of a leaderboard row and the byte form in which columns travel as
 * details. ConvertTo changes a value's type in place; WriteDetails brings columns to the types a
 * board declares, hands the key column back apart and packs the rest, and ParseDetails unpacks
 * them again. The tests pin conversions at the limits of each type, exact byte layouts, refused
 * input and a round trip.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Frontend/leaderboard.h"

namespace {

using row = cLeaderboardRow;

// Gives a row with a raw type number, which may be one that no valid column has; id and value keep
// their defaults.
row typed(uint8_t type) {
    row r;
    r.type = type;
    return r;
}

struct conversion_case {
    const char* what;
    row from;
    uint8_t to;
    bool ok;
    row expected; // the row as it is afterwards
};

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
// 2^63 is exact as a double and one above INT64_MAX, so a conversion has to clamp it rather than
// cast it.
constexpr double two63 = 9223372036854775808.0;

TEST(LeaderboardRow, Conversions) {
    // Floating values saturate at the target's limits and NaN becomes 0, while integers keep their
    // low bits: 0x1FFFFFFFE to int32 leaves 0xFFFFFFFE, which is -2. A refused conversion returns
    // false and leaves the row as it was, as uint64 to int32 shows.
    const conversion_case cases[] = {
        {"same type", row::Int32(3, 5), row::type_int32, true, row::Int32(3, 5)},
        {"int64 low word", row::Int64(3, 0x1'FFFF'FFFE), row::type_int32, true, row::Int32(3, -2)},
        {"float truncates", row::Float(3, 2.9f), row::type_int32, true, row::Int32(3, 2)},
        {"negative truncates toward zero", row::Float(3, -2.9f), row::type_int32, true, row::Int32(3, -2)},
        {"double above int32", row::Double(3, 3e10), row::type_int32, true, row::Int32(3, INT32_MAX)},
        {"double below int32", row::Double(3, -3e10), row::type_int32, true, row::Int32(3, INT32_MIN)},
        {"NaN to int32", row::Double(3, nan), row::type_int32, true, row::Int32(3, 0)},
        {"infinity to int32", row::Float(3, INFINITY), row::type_int32, true, row::Int32(3, INT32_MAX)},
        {"uint64 to int32", row::UInt64(3, 5), row::type_int32, false, row::UInt64(3, 5)},
        {"int32 sign-extends", row::Int32(3, -5), row::type_int64, true, row::Int64(3, -5)},
        {"float above int64", row::Float(3, 1e30f), row::type_int64, true, row::Int64(3, INT64_MAX)},
        {"2^63 to int64", row::Double(3, two63), row::type_int64, true, row::Int64(3, INT64_MAX)},
        {"-2^63 to int64", row::Double(3, -two63), row::type_int64, true, row::Int64(3, INT64_MIN)},
        {"double below int64", row::Double(3, -1e30), row::type_int64, true, row::Int64(3, INT64_MIN)},
        {"NaN to int64", row::Double(3, nan), row::type_int64, true, row::Int64(3, 0)},
        {"uint64 bits to int64", row::UInt64(3, UINT64_MAX), row::type_int64, true, row::Int64(3, -1)},
        {"int32 sign-extends to uint64", row::Int32(3, -1), row::type_uint64, true, row::UInt64(3, UINT64_MAX)},
        {"int64 bits to uint64", row::Int64(3, -2), row::type_uint64, true, row::UInt64(3, UINT64_MAX - 1)},
        {"negative to uint64", row::Double(3, -5.7), row::type_uint64, true, row::UInt64(3, 0)},
        {"double above uint64", row::Double(3, 1e20), row::type_uint64, true, row::UInt64(3, UINT64_MAX)},
        {"double to uint64", row::Double(3, 5.9), row::type_uint64, true, row::UInt64(3, 5)},
        {"NaN to uint64", row::Float(3, NAN), row::type_uint64, true, row::UInt64(3, 0)},
        {"int32 to float", row::Int32(3, 7), row::type_float, true, row::Float(3, 7.0f)},
        {"int64 to double", row::Int64(3, -9), row::type_double, true, row::Double(3, -9.0)},
        {"uint64 to double", row::UInt64(3, UINT64_MAX), row::type_double, true, row::Double(3, 18446744073709551616.0)},
        {"float to double", row::Float(3, 2.5f), row::type_double, true, row::Double(3, 2.5)},
        {"double to float", row::Double(3, 0.1), row::type_float, true, row::Float(3, 0.1f)},
        {"to none drops the value", row::Int64(3, 77), row::type_none, true, typed(row::type_none)},
        {"none to int32", typed(row::type_none), row::type_int32, false, typed(row::type_none)},
        {"to type 4", row::Int32(3, 1), 4, false, row::Int32(3, 1)},
        {"to the end marker", row::Int32(3, 1), row::type_end, false, row::Int32(3, 1)},
        {"from type 5", typed(5), row::type_int64, false, typed(5)},
    };
    for (const conversion_case& c : cases) {
        row r = c.from;
        EXPECT_EQ(r.ConvertTo(c.to), c.ok) << c.what;
        // typed() sets no id, yet a row converted to none keeps the 3 it came with, so the
        // expectation is completed here.
        row expected = c.expected;
        if (c.to == row::type_none)
            expected.id = 3;
        EXPECT_TRUE(r == expected) << c.what;
    }
}

std::vector<uint8_t> bytes(std::initializer_list<int> list) { return {list.begin(), list.end()}; }

bool parse(const std::vector<uint8_t>& data, std::vector<row>& columns, uint8_t* kind = nullptr) {
    return cLeaderboard::ParseDetails(data.data(), data.size(), columns, kind);
}

TEST(LeaderboardDetails, ParseTheTwoForms) {
    std::vector<row> columns;
    // Four magic bytes, a kind of 0, a count of 1, then a head byte and the value in little-endian
    // order. The head holds the type in its high half and the id in its low half, so 0x10 is an
    // int64 with id 0.
    const std::vector<uint8_t> one = bytes({0xBF, 0xEF, 0xFE, 0xFB, 0x00, 0x01, 0x10, 0x05, 0, 0, 0, 0, 0, 0, 0});
    ASSERT_TRUE(parse(one, columns));
    ASSERT_EQ(columns.size(), 1u);
    EXPECT_EQ(columns[0].id, 0);
    EXPECT_EQ(columns[0].type, row::type_int64);
    EXPECT_EQ(columns[0].AsInt64(), 5);

    std::vector<uint8_t> type4 = one;
    type4[6] = 0x45;
    EXPECT_FALSE(parse(type4, columns));
    // The parse above had left a row in columns, so this shows that a failed parse clears it.
    EXPECT_TRUE(columns.empty());
    type4[6] = 0x5F; // type 5
    EXPECT_FALSE(parse(type4, columns));
    type4[6] = 0x80; // the top bit
    EXPECT_FALSE(parse(type4, columns));

    // The older magic has no kind byte; the kind is handed back, 0 to 7.
    uint8_t kind = 9;
    // Here the count 2 follows the magic directly. 0x23 is a float with id 3 whose bytes 00 00 80
    // 3F make 1.0f, and 0x75 is a none column with id 5, which takes no value bytes.
    ASSERT_TRUE(parse(bytes({0xAF, 0xEF, 0xFE, 0xFA, 0x02, 0x23, 0x00, 0x00, 0x80, 0x3F, 0x75}), columns, &kind));
    EXPECT_EQ(kind, 0);
    ASSERT_EQ(columns.size(), 2u);
    EXPECT_EQ(columns[0].id, 3);
    EXPECT_EQ(columns[0].AsFloat(), 1.0f);
    EXPECT_EQ(columns[1].id, 5);
    EXPECT_EQ(columns[1].type, row::type_none);
    ASSERT_TRUE(parse(bytes({0xBF, 0xEF, 0xFE, 0xFB, 0x07, 0x00, 0xEE}), columns, &kind)); // padding after
    EXPECT_EQ(kind, 7);
    EXPECT_TRUE(columns.empty());
    EXPECT_FALSE(parse(bytes({0xBF, 0xEF, 0xFE, 0xFB, 0x08, 0x00}), columns));
    EXPECT_FALSE(parse(bytes({0xBE, 0xEF, 0xFE, 0xFB, 0x00, 0x00}), columns));

    // Every truncation fails cleanly, the buffer cut to its length.
    for (size_t n = 0; n < one.size(); ++n) {
        // Each cut has a buffer of its own, so a memory checker would notice a read past n.
        const std::vector<uint8_t> cut(one.begin(), one.begin() + ptrdiff_t(n));
        EXPECT_FALSE(cLeaderboard::ParseDetails(cut.data(), cut.size(), columns)) << n;
    }
}

// Column 0 is the key, so it is handed back apart and does not enter the packed bytes.
cLeaderboardBoard three_column_board() {
    cLeaderboardBoard board;
    board.columns = {{0, row::type_int64}, {1, row::type_int64}, {2, row::type_float}};
    board.key_column = 0;
    return board;
}

TEST(LeaderboardDetails, WriteConvertsToTheBoardsTypesAndHandsTheKeyBack) {
    std::vector<uint8_t> out;
    row key;
    ASSERT_TRUE(cLeaderboard::WriteDetails(three_column_board(), {row::Int32(0, 9), row::Int32(1, 7), row::Double(2, 2.5)},
                                           8, out, key));
    // The count is 2, since the key is left out: 6 bytes of header, 9 for the int64 and 5 for the
    // float make 20, padded with zeros to 24 for the alignment of 8.
    EXPECT_EQ(out, bytes({0xBF, 0xEF, 0xFE, 0xFB, 0x00, 0x02, 0x11, 0x07, 0, 0, 0, 0, 0, 0, 0, 0x22, 0x00, 0x00,
                          0x20, 0x40, 0, 0, 0, 0}));
    EXPECT_TRUE(key == row::Int64(0, 9));

    // A list without the key column is accepted too: 6 + 5 = 11 bytes.
    ASSERT_TRUE(cLeaderboard::WriteDetails(three_column_board(), {row::Double(2, 2.5)}, 1, out, key));
    EXPECT_EQ(out.size(), 11u); // no padding

    // An id must fit the four bits it has in the head byte and be declared by the board; a single
    // bad column fails the write.
    for (const row& bad : {row::Int32(16, 1), row::Int32(-1, 1), typed(16), row::Int32(9, 1) /* not declared */,
                           typed(row::type_none) /* none does not become int64 */})
        EXPECT_FALSE(cLeaderboard::WriteDetails(three_column_board(), {bad}, 1, out, key));
}

TEST(LeaderboardDetails, WriteThenParseGivesTheColumnsBack) {
    cLeaderboardBoard board;
    // The key is id 15, which the written list does not contain, so all the columns given are
    // packed and come back.
    board.columns = {{15, row::type_int64}, {0, row::type_int32}, {1, row::type_float},
                     {2, row::type_double}, {3, row::type_uint64}, {4, row::type_none}};
    board.key_column = 0;
    const std::vector<row> columns = {row::Int32(0, -3), row::Float(1, -0.5f), row::Double(2, 1e300),
                                      row::UInt64(3, UINT64_MAX), typed(row::type_none)};
    std::vector<row> written = columns;
    // typed() left the id at its default; the board declares the none column as 4.
    written[4].id = 4;
    std::vector<uint8_t> out;
    row key;
    ASSERT_TRUE(cLeaderboard::WriteDetails(board, written, 4, out, key));
    EXPECT_EQ(out.size() % 4, 0u);
    std::vector<row> back;
    // The parser is given the padded size and has to stop after the counted columns.
    ASSERT_TRUE(cLeaderboard::ParseDetails(out.data(), out.size(), back));
    ASSERT_EQ(back.size(), written.size());
    for (size_t i = 0; i < back.size(); ++i)
        EXPECT_TRUE(back[i] == written[i]) << i;
}

} // namespace
