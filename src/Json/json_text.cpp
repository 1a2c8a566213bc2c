/*
 * Parses a lenient JSON dialect into a tree by recursive descent with one token of lookahead.
 * scan() loads the next token and its value into the parser's fields; the read methods build from
 * that token and scan on, so each starts on the first token of its part and leaves the one after
 * it loaded. The first failure is kept in shared state that ends the loops, and parse() then gives
 * null. Both entry points run the same parser; one reports a message alone, the other also the
 * line and column.
 */
#include "Json/json_text.h"

#include <locale.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Json/utf8.h"

namespace {

enum token_kind_t : int32_t {
    token_string,       // double-quoted
    token_hashed,       // single-quoted
    token_float,
    token_int,
    token_comma,
    token_colon,
    token_open_bracket,
    token_close_bracket,
    token_open_brace,
    token_close_brace,
    token_bool,
    token_null,
    token_end,
};

// A longer run of number bytes is cut here. The rest then starts a new token, which is refused
// because no number may directly follow another.
constexpr size_t max_number_bytes = 127;

// Numbers are read in the "C" locale because plain strtof follows the process locale: under one
// with a decimal comma, "1.5" would stop at the point and read as 1. The locale is created once
// and kept for the life of the process.
locale_t c_locale() {
    static locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return locale;
}

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// "0x" and exactly 8 hex digits.
bool literal_hash(std::string_view text, uint32_t& value) {
    if (text.size() != 10 || text[0] != '0' || text[1] != 'x')
        return false;
    uint32_t v = 0;
    for (size_t i = 2; i < 10; ++i) {
        char c = text[i];
        if (!is_hex(c))
            return false;
        // is_hex has passed the character, so whatever is above '9' is a letter, and the 0x20 bit
        // makes it lower case: 'F' becomes 'f' and counts 15.
        v = v * 16 + uint32_t(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    // Written only after all 8 digits have passed, so a text that is no literal leaves the
    // caller's value alone.
    value = v;
    return true;
}

class json_text_parser_t {
public:
    // Keeps a pointer into the caller's text, not a copy, so the text must outlive the parser. The
    // text ends at the first NUL, if there is one. A byte-order mark is dropped, and its 3 bytes
    // are added back to the reported offsets through skipped_.
    json_text_parser_t(std::string_view text, json_text_options_t options) : options_(options) {
        size_t nul = text.find('\0');
        if (nul != std::string_view::npos)
            text = text.substr(0, nul);
        if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
            text.remove_prefix(3);
            skipped_ = 3;
        }
        text_ = text.data();
        length_ = text.size();
        token_text_.reserve(json_text_max_string + 1);
        // Sized once: a list held by an outer container must not move while an inner one is read.
        member_scratch_.resize(json_max_depth + 2);
        // The document is depth 1 and enter() refuses any depth above json_max_depth before a list
        // is fetched, so the depth can index both tables directly.
        element_scratch_.resize(json_max_depth + 2);
    }

    std::unique_ptr<json_object_t> parse() {
        auto root = std::make_unique<json_object_t>();
        // Loads the first token. Text that holds no token at all gets its own message here; the
        // failure clears ok_, so the step below is skipped.
        if (scan() && token_ == token_end)
            fail_with_context("no document: the text is blank or only comments");
        if (ok_ && expect(token_open_brace, "to open the document")) {
            depth_ = 1;
            read_members(*root);
            if (ok_)
                expect(token_close_brace, "to close the document");
        }
        if (!ok_)
            return nullptr;
        return root;
    }

    const std::string& error() const { return error_; }
    const std::string& what() const { return what_; }
    // The byte of the text given at which the parse failed.
    size_t error_offset() const { return error_offset_; }
    // The start of the token at fault (for a token that is not what was expected, its first byte).
    size_t error_place() const { return error_place_; }

private:
    // The position in characters for the messages: bytes minus what multi-byte characters in
    // double-quoted texts have added so far. After one "é", two bytes but one character, it is one
    // less than pos_.
    int char_position() const { return int(pos_) + column_correction_; }

    // Keeps the first failure only, since later ones may just follow from it. Returns false so
    // that callers can return its result directly.
    bool fail(std::string message, std::string what) {
        if (ok_) {
            ok_ = false;
            error_ = std::move(message);
            what_ = std::move(what);
            // Two places are kept: where reading stopped and where the token began. For a text
            // that is too long they are the byte that no longer fits and the opening quote.
            error_offset_ = skipped_ + std::min(pos_, length_);
            error_place_ = skipped_ + std::min(token_start_, length_);
        }
        return false;
    }

    // What the current token is, in words.
    static const char* token_words(token_kind_t kind) {
        switch (kind) {
        case token_string: return "a text in double quotes";
        case token_hashed: return "a single-quoted text";
        case token_float:
        case token_int: return "a number";
        case token_comma: return "','";
        case token_colon: return "':'";
        case token_open_bracket: return "'['";
        case token_close_bracket: return "']'";
        case token_open_brace: return "'{'";
        case token_close_brace: return "'}'";
        case token_bool: return "true or false";
        case token_null: return "null";
        case token_end: break;
        }
        return "the end of the text";
    }
    std::string found() const { return std::string(", found ") + token_words(token_); }

    // "unexpected token" with the position and the next 10 bytes of the text.
    bool fail_with_context(std::string what) {
        char head[96];
        std::snprintf(head, sizeof head, "unexpected token %d [%d: %+d] next 10 chars: ", char_position(), int(pos_),
                      column_correction_);
        std::string message = head;
        // pos_ never passes length_, so the subtraction cannot wrap; at the end of the text
        // nothing is appended. When a token was read but not wanted, pos_ is already behind it and
        // the 10 bytes are those that follow.
        message.append(text_ + pos_, std::min<size_t>(10, length_ - pos_));
        return fail(std::move(message), std::move(what));
    }

    // Checks the current token and scans past it, so on success the next token is already loaded.
    bool expect(token_kind_t kind, const char* purpose) {
        if (token_ != kind)
            return fail_with_context(std::string("expected ") + token_words(kind) + " " + purpose + found());
        return scan();
    }

    // One '/' is enough to skip the rest of its line. A '*' outside such a line opens a block,
    // which may span lines, and the next such '*' closes it. Stops at a byte that is outside both
    // kinds of comment, or at the end of the text.
    void skip_blanks_and_comments() {
        while (pos_ < length_) {
            char c = text_[pos_];
            if (c == '\n')
                in_line_comment_ = false;
            else if (c == '/')
                in_line_comment_ = true;
            else if (c == '*' && !in_line_comment_)
                in_star_block_ = !in_star_block_;
            else if (c != ' ' && c != '\t' && c != '\r' && !in_line_comment_ && !in_star_block_)
                return;
            ++pos_;
        }
    }

    // The byte after the word is not looked at: "truex" gives true, and the next scan() then fails
    // at the x.
    bool scan_word(const char* word, size_t n, token_kind_t kind, bool value, const char* message) {
        if (length_ - pos_ < n || std::memcmp(text_ + pos_, word, n) != 0)
            return fail(message, std::string("expected the word ") + word);
        pos_ += n;
        token_ = kind;
        token_bool_ = value;
        return true;
    }

    bool scan() {
        skip_blanks_and_comments();
        // Taken after the blanks and comments, so that an error points at the token itself and not
        // at the gap before it.
        token_start_ = pos_;
        if (pos_ >= length_) {
            token_ = token_end;
            return true;
        }
        char c = text_[pos_];
        switch (c) {
        case '"':
            return scan_string();
        case '\'':
            return scan_hashed();
        case ',': token_ = token_comma; break;
        case ':': token_ = token_colon; break;
        case '[': token_ = token_open_bracket; break;
        case ']': token_ = token_close_bracket; break;
        case '{': token_ = token_open_brace; break;
        case '}': token_ = token_close_brace; break;
        case 't':
            return scan_word("true", 4, token_bool, true, "true value expected");
        case 'f':
            return scan_word("false", 5, token_bool, false, "false value expected");
        case 'n':
            return scan_word("null", 4, token_null, false, "null value expected");
        default:
            if ((c >= '0' && c <= '9') || c == '+' || c == '-')
                return scan_number();
            char what[48];
            // Only visible ASCII is shown as it is. Other bytes are shown in hex, through unsigned
            // char so that 0xE9 prints as e9 and not sign-extended as ffffffe9.
            if (c > ' ' && c < 127)
                std::snprintf(what, sizeof what, "unexpected character '%c'", c);
            else
                std::snprintf(what, sizeof what, "unexpected byte 0x%02x", unsigned(static_cast<unsigned char>(c)));
            return fail_with_context(what);
        }
        ++pos_;
        return true;
    }

    static bool is_number_byte(char c) {
        return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E';
    }

    // Takes the whole run of number bytes, but only the leading part that forms a number counts:
    // 1.5.2 reads as 1.5 and 12-3 as 12.
    bool scan_number() {
        char buffer[max_number_bytes + 1];
        size_t n = 0;
        bool is_float = false;
        while (pos_ < length_ && n < max_number_bytes && is_number_byte(text_[pos_])) {
            char c = text_[pos_++];
            // A point or an exponent makes a float, whatever the value: 1e3 is the float 1000,
            // while 1000 is an int.
            is_float |= c == '.' || c == 'e' || c == 'E';
            buffer[n++] = c;
        }
        buffer[n] = '\0';
        if (is_float) {
            token_ = token_float;
            char* end = nullptr;
            float f = strtof_l(buffer, &end, c_locale());
            // Nothing readable, as in "-.", gives 0. A value too large for a float is held at the
            // largest finite one with its sign, so 1e99 becomes FLT_MAX and no infinity enters the
            // tree.
            if (end == buffer)
                f = 0.0f;
            else if (std::isinf(f))
                f = std::copysign(FLT_MAX, f);
            token_float_ = f;
        } else {
            token_ = token_int;
            token_int_ = read_int(buffer);
        }
        return true;
    }

    // A leading sign and the digits after it as a 32-bit word; no digits reads 0. From -2^31 to
    // 2^32 - 1 the word is exact (4294967295 is the word of -1, as a mask or a colour is written);
    // beyond, the value saturates to -2^31 below and 2^31 - 1 above, as it always has.
    static int32_t read_int(const char* s) {
        bool negative = false;
        if (*s == '+' || *s == '-')
            negative = *s++ == '-';
        // The running value is held at 2^32 after each digit, so the next multiplication by 10
        // cannot overflow 64 bits however many digits follow.
        constexpr int64_t beyond = int64_t(UINT32_MAX) + 1;
        int64_t v = 0;
        for (; *s >= '0' && *s <= '9'; ++s)
            v = std::min<int64_t>(v * 10 + (*s - '0'), beyond);
        // 2147483648 with a minus is exactly INT32_MIN, so it can share the branch of the values
        // that saturate there.
        if (negative)
            return v > int64_t(INT_MAX) ? INT32_MIN : int32_t(-v);
        return v < beyond ? int32_t(uint32_t(v)) : INT32_MAX;
    }

    // Two quotes in a row stand for one quote, as does a backslash and a quote: "say ""hi""" reads
    // as say "hi". Two texts with nothing between them therefore read as one.
    bool scan_string() {
        ++pos_;
        token_text_.clear();
        bool wide = false;
        while (pos_ < length_) {
            char c = text_[pos_];
            char out = c;
            size_t step = 1;
            if (c == '"') {
                if (pos_ + 1 < length_ && text_[pos_ + 1] == '"') {
                    step = 2;
                } else {
                    ++pos_;
                    break;
                }
            } else if (c == '\\' && pos_ + 1 < length_) {
                if (text_[pos_ + 1] == '"') {
                    out = '"';
                    step = 2;
                } else {
                    // Any other backslash stays, with the byte after it (Windows paths keep theirs).
                    if (!append_string_byte('\\'))
                        return false;
                    // The backslash and the byte after it are consumed as a pair. In "a\\" the
                    // second backslash thus cannot escape the closing quote, and the text is an a
                    // with two backslashes.
                    out = text_[pos_ + 1];
                    step = 2;
                }
            }
            wide |= static_cast<unsigned char>(out) >= 0x80;
            if (!append_string_byte(out))
                return false;
            pos_ += step;
        }
        // Characters minus bytes, so usually negative. A text without bytes from 0x80 up would add
        // 0, and the count is skipped.
        if (wide)
            column_correction_ += int(utf8_length(token_text_.data(), token_text_.size())) - int(token_text_.size());
        token_ = token_string;
        return true;
    }

    bool append_string_byte(char c) {
        if (token_text_.size() >= json_text_max_string)
            return fail("this->text_size>act_index", "a text in double quotes longer than 16382 bytes");
        token_text_.push_back(c);
        return true;
    }

    // No escapes here: the text ends at the next single quote, and a backslash is an ordinary
    // byte. With literal_hashes on, '0x0000002A' is the hash 42 itself; otherwise the text is
    // hashed.
    bool scan_hashed() {
        size_t start = ++pos_;
        const void* close = std::memchr(text_ + start, '\'', length_ - start);
        if (!close)
            return fail("this->text_size>act_index", "a single-quoted text that is never closed");
        size_t end = size_t(static_cast<const char*>(close) - text_);
        if (end - start > json_text_max_string)
            return fail("this->text_size>act_index", "a single-quoted text longer than 16382 bytes");
        std::string_view text(text_ + start, end - start);
        if (!options_.literal_hashes || !literal_hash(text, token_hash_)) {
            stringhash h;
            // Each byte is added before the multiplication, modulo 2^32. The cast through signed
            // char fixes the result for bytes from 0x80 up on every platform: 0xE9 adds -23.
            for (char c : text)
                h.value = (h.value + uint32_t(int32_t(static_cast<signed char>(c)))) * 65599u;
            token_hash_ = h.value;
        }
        pos_ = end + 1;
        token_ = token_hashed;
        return true;
    }

    // Counts a container before it is built, which also bounds the recursion. The depth goes up
    // even when it is refused, as read_value takes it down again in either case.
    bool enter() {
        if (++depth_ > json_max_depth)
            return fail("nesting deeper than 256", "nesting deeper than 256 levels");
        return true;
    }

    // Expects the value's first token to be loaded and, on success, leaves the token after the
    // value loaded. The value is stored before the scan at the end, since scanning a text reuses
    // token_text_.
    void read_value(json_value_t& v) {
        switch (token_) {
        case token_string: v.set_string(token_text_); break;
        case token_hashed: v.set_hash(token_hash_); break;
        case token_float: v.set_float(token_float_); break;
        case token_int: v.set_int(token_int_); break;
        case token_bool: v.set_bool(token_bool_); break;
        case token_null: v.set_null(); break;
        case token_open_bracket:
            if (enter() && scan()) {
                json_array_t& a = v.make_array();
                read_elements(a);
                if (ok_)
                    expect(token_close_bracket, "or ',' in a list");
            }
            --depth_;
            // Returns without the final scan, because expect() has already moved past the closing
            // bracket.
            return;
        case token_open_brace:
            if (enter() && scan()) {
                json_object_t& o = v.make_object();
                read_members(o);
                if (ok_)
                    expect(token_close_brace, "to close an object");
            }
            --depth_;
            return;
        default: {
            char message[96];
            std::snprintf(message, sizeof message, "unexpected token %d [%d, %+d]", char_position(), int(pos_),
                          column_correction_);
            fail(message, std::string("expected a value") + found());
            return;
        }
        }
        scan();
    }

    // Reads up to the closing brace but leaves that to the caller. Members are kept in the order
    // of the text, and a repeated key is kept as another member, since nothing looks for an
    // earlier one.
    void read_members(json_object_t& o) {
        std::vector<json_member_t>& scratch = scratch_members(depth_);
        scratch.clear();
        while (ok_ && token_ != token_close_brace) {
            if (token_ != token_string) {
                fail_with_context(token_ == token_end ? "the text ends inside an object: a '}' is missing"
                                                      : std::string("expected a key in double quotes or '}'") + found());
                break;
            }
            json_member_t m;
            // The key must be taken before the next scan(), which may overwrite token_text_.
            if (!options_.literal_hashes || !literal_hash(token_text_, m.key.value))
                m.key = hash_string(token_text_);
            if (!scan() || !expect(token_colon, "after a key"))
                break;
            read_value(m.value);
            if (!ok_)
                break;
            scratch.push_back(std::move(m));
            // Commas between members are optional and may repeat: {"a":1 "b":2,,} gives two
            // members. A comma before the first member is refused, since a key is expected there.
            while (ok_ && token_ == token_comma)
                scan();
        }
        o.members.assign(std::make_move_iterator(scratch.begin()), std::make_move_iterator(scratch.end()));
        scratch.clear();
    }

    // Stricter than an object: a comma must be followed by a value, so [1,] fails at the bracket,
    // and in [1 2] the caller finds a number where it wants ']'.
    void read_elements(json_array_t& a) {
        std::vector<json_value_t>& scratch = scratch_elements(depth_);
        scratch.clear();
        if (token_ != token_close_bracket) {
            while (ok_) {
                json_value_t v;
                read_value(v);
                if (!ok_)
                    break;
                scratch.push_back(std::move(v));
                if (token_ != token_comma)
                    break;
                scan();
            }
        }
        a.elements.assign(std::make_move_iterator(scratch.begin()), std::make_move_iterator(scratch.end()));
        // Drops the moved-from values but keeps the memory for the next list at this depth.
        scratch.clear();
    }

    // One reusable list per depth, so containers are filled without regrowing and end at their exact size.
    std::vector<json_member_t>& scratch_members(int depth) { return member_scratch_[depth]; }
    std::vector<json_value_t>& scratch_elements(int depth) { return element_scratch_[depth]; }

    json_text_options_t options_;
    const char* text_ = nullptr;
    size_t length_ = 0;
    size_t pos_ = 0;
    int column_correction_ = 0;
    token_kind_t token_ = token_end;
    bool token_bool_ = false;
    std::string token_text_;
    uint32_t token_hash_ = 0;
    float token_float_ = 0.0f;
    int32_t token_int_ = 0;
    // Once false it stays false for the rest of the parse.
    bool ok_ = true;
    std::string error_;
    std::string what_;
    size_t error_offset_ = 0;
    size_t error_place_ = 0;
    size_t token_start_ = 0;
    size_t skipped_ = 0; // the byte-order mark before text_
    // Comment state lives with one parse: a comment left open in one text must not swallow the next.
    bool in_line_comment_ = false;
    bool in_star_block_ = false;
    int depth_ = 0;
    std::vector<std::vector<json_member_t>> member_scratch_;
    std::vector<std::vector<json_value_t>> element_scratch_;
};

} // namespace

std::unique_ptr<json_object_t> json_parse_text(std::string_view text, std::string* error, json_text_options_t options) {
    json_text_parser_t parser(text, options);
    std::unique_ptr<json_object_t> root = parser.parse();
    if (!root && error)
        *error = parser.error();
    return root;
}

std::unique_ptr<json_object_t> json_parse_text(std::string_view text, json_text_error_t& error,
                                               json_text_options_t options) {
    json_text_parser_t parser(text, options);
    std::unique_ptr<json_object_t> root = parser.parse();
    if (!root) {
        // The error is filled in only on failure; after a successful parse it still holds what the
        // caller had in it.
        error.message = parser.error();
        error.offset = parser.error_offset();
        error.what = parser.what();
        // The line and the column (in characters) of the token at fault, the byte-order mark not counted.
        const size_t end = std::min(parser.error_place(), text.size());
        const size_t line_start = text.substr(0, end).rfind('\n');
        size_t from = line_start + 1;
        if (line_start == std::string_view::npos)
            from = text.starts_with("\xEF\xBB\xBF") ? std::min<size_t>(end, 3) : 0;
        error.line = size_t(std::count(text.begin(), text.begin() + long(end), '\n')) + 1;
        error.column = utf8_length(text.data() + from, end - from) + 1;
    }
    return root;
}
