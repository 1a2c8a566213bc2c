/*
 * Finds the varying declarations in a vertex and a pixel shader's GLSL and rewrites just the lines
 * that keep the two from pairing as wanted. The scan turns a recognised line into a record of its
 * words and its place in the text; the linker matches pixel inputs to vertex outputs by name, and
 * the changed lines are spliced over the old ones by those places. The queries at the end read a
 * pixel shader's text without changing it.
 */
#include "Platform/Gpu/gl_varyings.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <vector>

namespace platform {
namespace {

// An input or output declared on a line of its own: "[invariant] [flat|smooth|noperspective]
// [centroid] in|out TYPE NAME;".
struct declaration_t {
    // Offsets into the scanned text, so they hold only for that text unchanged.
    size_t begin = 0, end = 0; // the line, its line feed excluded
    bool invariant = false, centroid = false;
    std::string interpolation; // empty: the default
    bool input = false;
    std::string type, name;
};

bool starts_with(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// Splits the line into words and reads them from the back: "flat in vec4 kd_v_COLOR0;" gives four
// words, with in at n - 3, the type at n - 2, the name at n - 1 and flat left over as a qualifier.
// An array suffix written against the name stays in the name.
bool parse(const std::string& text, size_t begin, size_t end, declaration_t& out) {
    std::vector<std::string> words;
    size_t i = begin;
    while (i < end) {
        while (i < end && std::isspace(static_cast<unsigned char>(text[i])))
            ++i;
        const size_t from = i;
        while (i < end && !std::isspace(static_cast<unsigned char>(text[i])) && text[i] != ';')
            ++i;
        if (i > from)
            words.push_back(text.substr(from, i - from));
        if (i < end && text[i] == ';') {
            ++i;
            while (i < end && std::isspace(static_cast<unsigned char>(text[i])))
                ++i;
            // A second statement or a trailing comment after the semicolon disqualifies the line,
            // since rewriting it would lose that text.
            if (i != end)
                return false;
            break;
        }
    }
    if (words.size() < 3 || text.find(';', begin) >= end)
        return false;
    const size_t n = words.size();
    if (words[n - 3] != "in" && words[n - 3] != "out")
        return false;
    out = {};
    out.begin = begin;
    out.end = end;
    out.input = words[n - 3] == "in";
    out.type = words[n - 2];
    out.name = words[n - 1];
    if (!starts_with(out.name, "kd_v_") && !starts_with(out.name, "kd_color"))
        return false;
    for (size_t w = 0; w + 3 < n; ++w) {
        if (words[w] == "invariant")
            out.invariant = true;
        else if (words[w] == "centroid")
            out.centroid = true;
        else if (words[w] == "flat" || words[w] == "smooth" || words[w] == "noperspective")
            out.interpolation = words[w];
        else
            return false; // a layout or anything else: left as it is
    }
    return true;
}

std::vector<declaration_t> declarations(const std::string& text) {
    std::vector<declaration_t> out;
    size_t begin = 0;
    while (begin < text.size()) {
        size_t end = text.find('\n', begin);
        if (end == std::string::npos)
            end = text.size();
        declaration_t d;
        // Only a line that can hold one is read word by word.
        if (text.find("kd_", begin) < end && parse(text, begin, end, d))
            out.push_back(std::move(d));
        begin = end + 1;
    }
    return out;
}

// Qualifiers go out in the fixed order that older GLSL versions demand: invariant, interpolation,
// centroid, then in or out.
std::string written(const declaration_t& d) {
    std::string line;
    if (d.invariant)
        line += "invariant ";
    if (!d.interpolation.empty())
        line += d.interpolation + " ";
    if (d.centroid)
        line += "centroid ";
    line += d.input ? "in " : "out ";
    return line + d.type + " " + d.name + ";";
}

const declaration_t* find(const std::vector<declaration_t>& list, const std::string& name) {
    for (const declaration_t& d : list)
        if (d.name == name)
            return &d;
    return nullptr;
}

// The text with the given lines replaced (in order of their place).
std::string replaced(const std::string& text, const std::vector<std::pair<const declaration_t*, std::string>>& lines) {
    if (lines.empty())
        return text;
    std::string out;
    out.reserve(text.size() + 64 * lines.size());
    size_t at = 0;
    // The lines must ascend by begin and not overlap, or d->begin - at would wrap round.
    for (const auto& [d, line] : lines) {
        out.append(text, at, d->begin - at);
        out += line;
        at = d->end;
    }
    out.append(text, at, std::string::npos);
    return out;
}

bool colour(const std::string& name) { return starts_with(name, "kd_v_COLOR"); }
bool texcoord(const std::string& name) { return starts_with(name, "kd_v_TEXCOORD"); }

} // namespace

std::string gl_varying_name(uint32_t usage, uint32_t index) {
    // Indexed by the usage number: 5 with index 0 gives kd_v_TEXCOORD0, 10 with index 1 gives
    // kd_v_COLOR1.
    static const char* const usages[] = {"POSITION", "BLENDWEIGHT", "BLENDINDICES", "NORMAL", "PSIZE",
                                         "TEXCOORD", "TANGENT",     "BINORMAL",     "TESSFACTOR", "POSITIONT",
                                         "COLOR",    "FOG",         "DEPTH",        "SAMPLE"};
    return std::string("kd_v_") + (usage < std::size(usages) ? usages[usage] : "UNKNOWN") + std::to_string(index);
}

gl_linked_texts_t gl_link_varyings(const std::string& vertex, const std::string& pixel, bool flat, bool sprite) {
    const std::vector<declaration_t> outputs = declarations(vertex), inputs = declarations(pixel);
    std::vector<std::pair<const declaration_t*, std::string>> vertex_lines, pixel_lines;
    for (const declaration_t& in : inputs) {
        if (!in.input || !starts_with(in.name, "kd_v_"))
            continue;
        // The declaration becomes a macro, so the shader body needs no change: a vec2 input
        // expands to vec2(vec4(gl_PointCoord, 0.0, 1.0)) and keeps u and v. An array cannot be
        // replaced this way and falls through to the matching below.
        if (sprite && texcoord(in.name) && in.name.find('[') == std::string::npos) {
            // GL's point coordinate runs from the lower left; rows here run from the top (gl_conventions.h),
            // and the backend makes GL's origin its lower left so that v runs down the platform's rows.
            pixel_lines.push_back({&in, "#define " + in.name + " " + in.type + "(vec4(gl_PointCoord, 0.0, 1.0))"});
            continue;
        }
        const declaration_t* out = find(outputs, in.name);
        // The vertex list holds that shader's inputs too, so a name found there as an input still
        // counts as unwritten.
        if (!out || out->input) {
            // No output writes it: 0, as the platform reads it.
            if (in.name.find('[') == std::string::npos)
                pixel_lines.push_back({&in, in.type + " " + in.name + " = " + in.type + "(0);"});
            continue;
        }
        // The copies take the changes; the originals stay for the comparisons that decide whether
        // a line is rewritten.
        declaration_t i = in, o = *out;
        if (flat && colour(in.name))
            i.interpolation = o.interpolation = "flat";
        o.centroid = o.centroid || i.centroid;
        if (i.interpolation != in.interpolation)
            pixel_lines.push_back({&in, written(i)});
        if (o.interpolation != out->interpolation || o.centroid != out->centroid)
            vertex_lines.push_back({out, written(o)});
    }
    // Pixel lines were gathered in text order already; vertex lines came in the pixel shader's
    // order and need sorting for replaced().
    const auto by_place = [](const auto& x, const auto& y) { return x.first->begin < y.first->begin; };
    std::sort(vertex_lines.begin(), vertex_lines.end(), by_place);
    return {replaced(vertex, vertex_lines), replaced(pixel, pixel_lines)};
}

bool gl_reads_texcoord_varyings(const std::string& pixel) {
    // A declaration is enough; whether the body uses the input is not looked at.
    for (const declaration_t& d : declarations(pixel))
        if (d.input && texcoord(d.name))
            return true;
    return false;
}

bool gl_reads_colour_varyings(const std::string& pixel) {
    for (const declaration_t& d : declarations(pixel))
        if (d.input && colour(d.name))
            return true;
    return false;
}

uint32_t gl_colour_outputs(const std::string& pixel) {
    uint32_t mask = 0;
    size_t at = 0;
    // "layout(location = N) out vec4 kd_colorN;" (a layout the declarations above leave alone).
    while ((at = pixel.find("out vec4 kd_color", at)) != std::string::npos) {
        // 17 is the length of the searched text, which leaves at on the digit. The semicolon test
        // keeps kd_color12 from counting as output 1; outputs 0 and 2 give the mask 5.
        at += 17;
        if (at < pixel.size() && pixel[at] >= '0' && pixel[at] <= '3' && at + 1 < pixel.size() && pixel[at + 1] == ';')
            mask |= 1u << (pixel[at] - '0');
    }
    return mask;
}

} // namespace platform
