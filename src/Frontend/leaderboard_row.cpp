/*
 * Stores column values as raw bytes, converts them between types, and packs lists of them into the
 * details byte format and back. WriteDetails runs each column through ConvertTo to reach the type
 * the board declares before it writes a byte; ParseDetails rebuilds the rows from their tags.
 * ValueSize ties the two together, since it alone fixes how many bytes follow a tag in both
 * directions.
 */
#include "Frontend/leaderboard_row.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "Frontend/leaderboard.h"

static_assert(std::endian::native == std::endian::little, "column values are stored little-endian as they are");

namespace {

template <class T>
T load(const uint8_t* bytes) {
    // Copied rather than read through a cast pointer, because a value in the details bytes can
    // start at any offset.
    T v;
    std::memcpy(&v, bytes, sizeof v);
    return v;
}

template <class T>
cLeaderboardRow make(int32_t id, uint8_t type, T v) {
    // The row starts with all 8 value bytes zero, so a 4-byte value leaves the upper half zero;
    // operator== relies on that, as it compares all 8.
    cLeaderboardRow row;
    row.id = id;
    row.type = type;
    std::memcpy(row.value, &v, sizeof v);
    return row;
}

// Truncated toward zero, saturated at the integer's range; NaN gives 0.
template <class Int>
Int saturating_truncate(double d) {
    const double low = double(std::numeric_limits<Int>::min()); // 0 or -2^(n-1), exact
    // One past the maximum, built from a power of two so that it is exact as a double: for int32_t
    // digits is 31, giving 2^30 * 2 = 2^31. Shifting by digits itself would be undefined for
    // uint64_t, where it is 64.
    const double high = double(uint64_t(1) << (std::numeric_limits<Int>::digits - 1)) * 2.0;
    if (std::isnan(d))
        return 0;
    if (d <= low)
        return std::numeric_limits<Int>::min();
    if (d >= high)
        return std::numeric_limits<Int>::max();
    // Strictly between the bounds here, so the cast is defined: -2.7 becomes -2.
    return Int(d);
}

constexpr uint32_t details_magic = 0xFBFEEFBF;
constexpr uint32_t details_magic_old = 0xFAFEEFAF; // no kind byte

} // namespace

cLeaderboardRow cLeaderboardRow::Int32(int32_t id, int32_t v) { return make(id, type_int32, v); }
cLeaderboardRow cLeaderboardRow::Int64(int32_t id, int64_t v) { return make(id, type_int64, v); }
cLeaderboardRow cLeaderboardRow::Float(int32_t id, float v) { return make(id, type_float, v); }
cLeaderboardRow cLeaderboardRow::Double(int32_t id, double v) { return make(id, type_double, v); }
cLeaderboardRow cLeaderboardRow::UInt64(int32_t id, uint64_t v) { return make(id, type_uint64, v); }

int32_t cLeaderboardRow::AsInt32() const { return load<int32_t>(value); }
int64_t cLeaderboardRow::AsInt64() const { return load<int64_t>(value); }
float cLeaderboardRow::AsFloat() const { return load<float>(value); }
double cLeaderboardRow::AsDouble() const { return load<double>(value); }
uint64_t cLeaderboardRow::AsUInt64() const { return load<uint64_t>(value); }

int cLeaderboardRow::ValueSize(uint8_t t) {
    switch (t) {
    case type_int32:
    case type_float: return 4;
    case type_int64:
    case type_double:
    case type_uint64: return 8;
    case type_none: return 0;
    default: return -1;
    }
}

bool cLeaderboardRow::ConvertTo(uint8_t target) {
    // Nothing to convert, but a type without a size, such as 4, still fails.
    if (target == type)
        return ValueSize(type) >= 0;
    if (target == type_none) {
        type = type_none;
        std::memset(value, 0, sizeof value);
        return true;
    }
    const bool from_real = type == type_float || type == type_double;
    // For an integer row these are just its bits read as a double; the cases below use the number
    // only when the row is float or double.
    const double real = type == type_float ? double(AsFloat()) : AsDouble();
    cLeaderboardRow converted;
    switch (target) {
    case type_int32:
        // Keeps the low 32 bits, so 4294967301 (2^32 + 5) becomes 5. There is no conversion from
        // uint64 to int32.
        if (type == type_int64)
            converted = Int32(id, int32_t(uint32_t(AsUInt64())));
        else if (from_real)
            converted = Int32(id, saturating_truncate<int32_t>(real));
        else
            return false;
        break;
    case type_int64:
        if (type == type_int32)
            converted = Int64(id, AsInt32());
        else if (from_real)
            converted = Int64(id, saturating_truncate<int64_t>(real));
        else if (type == type_uint64)
            converted = Int64(id, AsInt64());
        else
            return false;
        break;
    case type_uint64:
        // Sign-extended first, so int32 -1 becomes 2^64 - 1, while a float or double -1.0
        // saturates to 0.
        if (type == type_int32)
            converted = UInt64(id, uint64_t(int64_t(AsInt32())));
        else if (type == type_int64)
            converted = UInt64(id, AsUInt64());
        else if (from_real)
            converted = UInt64(id, saturating_truncate<uint64_t>(real));
        else
            return false;
        break;
    case type_float:
    case type_double: {
        double number;
        switch (type) {
        case type_int32: number = AsInt32(); break;
        case type_int64: number = double(AsInt64()); break;
        case type_uint64: number = double(AsUInt64()); break;
        case type_float:
        case type_double: number = real; break;
        default: return false;
        }
        converted = target == type_float ? Float(id, float(number)) : Double(id, number);
        break;
    }
    default:
        return false;
    }
    // Reached only after a successful conversion. Type and value are replaced; id, name and extra
    // stay as they were.
    type = converted.type;
    std::memcpy(value, converted.value, sizeof value);
    return true;
}

bool operator==(const cLeaderboardRow& a, const cLeaderboardRow& b) {
    // Values are compared as bytes, not numbers: 0.0 and -0.0 differ, and a NaN equals one with
    // the same bits.
    return a.id == b.id && a.type == b.type && std::memcmp(a.value, b.value, sizeof a.value) == 0 &&
           a.name == b.name && a.extra == b.extra;
}

bool cLeaderboard::WriteDetails(const cLeaderboardBoard& board, const std::vector<cLeaderboardRow>& columns,
                                uint32_t alignment, std::vector<uint8_t>& out, cLeaderboardRow& key) {
    // With a key index outside the board's columns this is -1, which no accepted column id can
    // equal, so no column is held back as the key.
    const int32_t key_id = board.key_column >= 0 && size_t(board.key_column) < board.columns.size()
                               ? board.columns[size_t(board.key_column)].id
                               : -1;
    std::vector<cLeaderboardRow> converted;
    converted.reserve(columns.size());
    // Every column is checked and converted before out is cleared, so a refused column leaves out
    // and key untouched.
    for (const cLeaderboardRow& column : columns) {
        if (column.id < 0 || column.id > 15 || column.type > 15)
            return false;
        const cLeaderboardColumn* declared = nullptr;
        for (const cLeaderboardColumn& c : board.columns)
            if (c.id == column.id) {
                declared = &c;
                break;
            }
        cLeaderboardRow row = column;
        // After a successful conversion the type is 0-3, 6 or 7, which keeps the top bit of the
        // tag clear as ParseDetails demands.
        if (!declared || declared->type < 0 || declared->type > 15 || !row.ConvertTo(uint8_t(declared->type)))
            return false;
        converted.push_back(row);
    }

    out.clear();
    // Lowest byte first, the order in which ParseDetails loads it.
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(details_magic >> (8 * i)));
    out.push_back(0); // kind
    out.push_back(0); // count, below
    uint8_t count = 0;
    for (const cLeaderboardRow& row : converted) {
        if (row.id == key_id) {
            key = row;
            continue;
        }
        if (count == 255) // the count is one byte
            return false;
        ++count;
        // An int64 in column 1 gets the tag 1 << 4 | 1 = 0x11, followed by its 8 bytes.
        out.push_back(uint8_t(row.type << 4 | row.id));
        out.insert(out.end(), row.value, row.value + cLeaderboardRow::ValueSize(row.type));
    }
    // Byte 5 follows the four magic bytes and the kind; the count is known only now because the
    // key column is left out of it.
    out[5] = count;
    // One int64 column takes 6 + 1 + 8 = 15 bytes, which an alignment of 4 pads to 16. The reader
    // stops after count columns and ignores the padding.
    if (alignment > 1)
        out.resize((out.size() + alignment - 1) / alignment * alignment, 0);
    return true;
}

bool cLeaderboard::ParseDetails(const uint8_t* data, size_t size, std::vector<cLeaderboardRow>& columns,
                                uint8_t* kind) {
    columns.clear();
    // Rows gather here first, so on any failure the caller's list stays empty instead of half
    // filled.
    std::vector<cLeaderboardRow> read;
    if (size < 4)
        return false;
    const uint32_t magic = load<uint32_t>(data);
    size_t at = 4;
    uint8_t read_kind = 0;
    if (magic == details_magic) {
        if (at >= size || data[at] > 7)
            return false;
        read_kind = data[at++];
    } else if (magic != details_magic_old) {
        return false;
    }
    if (at >= size)
        return false;
    const uint8_t count = data[at++];
    for (uint8_t i = 0; i < count; ++i) {
        if (at >= size)
            return false;
        const uint8_t tag = data[at++];
        const uint8_t type = tag >> 4;
        const int length = cLeaderboardRow::ValueSize(type);
        // at never exceeds size here, so the subtraction cannot wrap.
        if ((tag & 0x80) || length < 0 || size - at < size_t(length))
            return false;
        cLeaderboardRow row;
        row.id = tag & 15;
        row.type = type;
        std::memcpy(row.value, data + at, size_t(length));
        at += size_t(length);
        read.push_back(row);
    }
    columns = std::move(read);
    if (kind)
        *kind = read_kind;
    return true;
}
