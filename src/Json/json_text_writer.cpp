/*
 * Turns a document tree into indented JSON text by recursive descent, appending straight to the
 * caller's string. Values are dispatched on their kind, and containers call back into that
 * dispatch for their children, two spaces deeper per level. A stack of path steps grows and
 * shrinks with the descent and serves both as the nesting depth and as the location in an error
 * message. The first content the text form cannot hold stops the whole walk, and the entry point
 * then cuts the string back to its former length.
 */
#include "Json/json_text_writer.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "Json/json_text.h"

namespace {

class json_text_writer_t {
public:
    explicit json_text_writer_t(std::string& out) : out_(out) {}

    bool write_object(const json_object_t& o, int indent) {
        // where_ holds one step per enclosing container, so its size plus one is this object's
        // depth: the root is 1, and with 256 steps open the next object would be 257 and is
        // refused. The limit also ends a walk through borrowed objects that contain each other.
        if (where_.size() + 1 > size_t(json_max_depth))
            return fail("nesting deeper than 256");
        if (o.members.empty()) {
            out_ += "{}";
            return true;
        }
        out_ += "{\n";
        for (size_t i = 0; i < o.members.size(); ++i) {
            const json_member_t& m = o.members[i];
            char key[16];
            std::snprintf(key, sizeof key, "0x%08x", m.key.value);
            // Pushed before the value is written, so that a failure inside it names this member.
            // On failure the step stays on the stack; the message has been built by then.
            where_.push_back(std::string("member ") + key);
            pad(indent + 1);
            out_ += '"';
            out_ += key;
            out_ += "\": ";
            if (!write_value(m.value, indent + 1))
                return false;
            where_.pop_back();
            out_ += i + 1 < o.members.size() ? ",\n" : "\n";
        }
        pad(indent);
        out_ += '}';
        return true;
    }

    std::string error;

private:
    void pad(int indent) { out_.append(size_t(indent) * 2, ' '); }

    // Joins the steps still open, outermost first, as in "a float that is not finite at member
    // 0x0000002a, element 3". Returns false so that callers can return the call itself.
    bool fail(const char* what) {
        error = what;
        if (!where_.empty()) {
            error += " at ";
            for (size_t i = 0; i < where_.size(); ++i)
                error += (i ? ", " : "") + where_[i];
        }
        return false;
    }

    // A borrowed object that has been freed counts as a plain value here, which matches the null
    // that write_value prints for it.
    static bool is_container(const json_value_t& v) {
        return v.object() || v.array();
    }

    bool write_array(const json_array_t& a, int indent) {
        if (where_.size() + 1 > size_t(json_max_depth))
            return fail("nesting deeper than 256");
        // Without containers the elements share one line, as in [1, 2, 3]; a single object or
        // array among them puts each element on its own line. An empty array stays flat and gives
        // [].
        bool flat = true;
        for (const json_value_t& e : a.elements)
            flat &= !is_container(e);
        out_ += '[';
        for (size_t i = 0; i < a.elements.size(); ++i) {
            where_.push_back("element " + std::to_string(i));
            if (!flat) {
                out_ += '\n';
                pad(indent + 1);
            }
            if (!write_value(a.elements[i], indent + 1))
                return false;
            where_.pop_back();
            if (i + 1 < a.elements.size())
                out_ += flat ? ", " : ",";
        }
        if (!flat && !a.elements.empty()) {
            out_ += '\n';
            pad(indent);
        }
        out_ += ']';
        return true;
    }

    bool write_float(float f) {
        if (!std::isfinite(f))
            return fail("a float that is not finite");
        char buffer[32];
        // Yields the shortest text that reads back to the same float, whatever the locale: 2.0f
        // gives "2" and then becomes "2.0", while 1e10f gives "1e+10" and is left alone.
        auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, f);
        std::string text(buffer, end);
        // Without a point or an exponent the reader would take an int.
        if (text.find_first_of(".e") == std::string::npos)
            text += ".0";
        out_ += text;
        return true;
    }

    bool write_string(const std::string& s) {
        if (s.size() > json_text_max_string)
            return fail("a string longer than 16382 bytes");
        out_ += '"';
        for (size_t i = 0; i < s.size(); ++i) {
            char c = s[i];
            if (c == '\0')
                return fail("a string with a NUL byte");
            if (c == '"') {
                // Quotes are escaped by doubling, so a"b is written as "a""b".
                out_ += "\"\"";
            } else if (c == '\\') {
                // The reader keeps a backslash only together with the byte after it, unless that is a quote.
                if (i + 1 == s.size() || s[i + 1] == '"')
                    return fail("a string with a backslash before a double quote or at its end");
                // The byte after the backslash goes out with it and the loop skips it, so
                // backslashes pair up from the left. Two before a quote pass; with three, the
                // third stands alone before the quote and fails.
                out_ += c;
                out_ += s[++i];
                if (s[i] == '\0')
                    return fail("a string with a NUL byte");
            } else {
                out_ += c;
            }
        }
        out_ += '"';
        return true;
    }

    bool write_value(const json_value_t& v, int indent) {
        char buffer[32];
        switch (v.kind()) {
        case json_kind_float:
            return write_float(v.as_float());
        case json_kind_string:
            return write_string(*v.string());
        case json_kind_hash:
            std::snprintf(buffer, sizeof buffer, "'0x%08x'", v.as_uint());
            out_ += buffer;
            return true;
        case json_kind_bool:
            out_ += v.as_bool() ? "true" : "false";
            return true;
        case json_kind_int:
            out_ += std::to_string(v.as_int());
            return true;
        case json_kind_object:
            // A borrowed object whose owner freed it reads as null, and is written so.
            if (!v.object()) {
                out_ += "null";
                return true;
            }
            return write_object(*v.object(), indent);
        case json_kind_array:
            return write_array(*v.array(), indent);
        default:
            out_ += "null";
            return true;
        }
    }

    std::string& out_;
    std::vector<std::string> where_;
};

} // namespace

bool json_write_text(const json_object_t& root, std::string& out, std::string* error) {
    size_t start = out.size();
    json_text_writer_t writer(out);
    if (!writer.write_object(root, 0)) {
        out.resize(start);
        if (error)
            *error = writer.error;
        return false;
    }
    out += '\n';
    return true;
}
