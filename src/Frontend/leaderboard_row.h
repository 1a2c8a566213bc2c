#pragma once
// A typed leaderboard column value and the column declarations of a board.
#include <cstdint>
#include <string>
#include <vector>

class cLeaderboardRow {
public:
    // Column types; 4 and 5 are refused everywhere, 8 ends a column list in the board table.
    enum : uint8_t {
        type_int32 = 0,
        type_int64 = 1,
        type_float = 2,
        type_double = 3,
        type_uint64 = 6,
        type_none = 7,
        type_end = 8,
    };

    int32_t id = 0;
    uint8_t type = type_none;
    // Little-endian: the first 4 bytes for int32 and float, all 8 for int64, double and uint64.
    uint8_t value[8] = {};
    std::u16string name;
    std::vector<uint8_t> extra;

    static cLeaderboardRow Int32(int32_t id, int32_t v);
    static cLeaderboardRow Int64(int32_t id, int64_t v);
    static cLeaderboardRow Float(int32_t id, float v);
    static cLeaderboardRow Double(int32_t id, double v);
    static cLeaderboardRow UInt64(int32_t id, uint64_t v);

    int32_t AsInt32() const;
    int64_t AsInt64() const;
    float AsFloat() const;
    double AsDouble() const;
    uint64_t AsUInt64() const;

    // Converts the value to the type in place; false (and nothing changed) when the conversion is not
    // defined. Float and double become integers by truncation toward zero, saturated at the target's
    // range, NaN giving 0.
    bool ConvertTo(uint8_t target);

    // The size of a value of the type in the details encoding: 4, 8, 0 for none, -1 for no type.
    static int ValueSize(uint8_t type);
};

bool operator==(const cLeaderboardRow& a, const cLeaderboardRow& b);

// A column a board declares.
struct cLeaderboardColumn {
    int32_t id = 0;
    int32_t type = cLeaderboardRow::type_int64;
    bool operator==(const cLeaderboardColumn&) const = default;
};
