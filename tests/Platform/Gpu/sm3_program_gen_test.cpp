// The random program pairs of tests/support/sm3_program_gen.h: each assembles and is a program the
// platform takes (the reference interpreter's checks), and together they reach every kind of statement
// and every form the platform allows that a translator may get wrong.
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <set>

#include "Platform/Gpu/sm3_assemble.h"
#include "support/sm3_interpreter.h"
#include "support/sm3_program_gen.h"

using namespace sm3_oracle;

namespace {

// Runs a text through two gates in order: the platform's assembler, then the interpreter's decode
// on the bytes it made. The first gate to refuse ends the run and leaves its reason in why, which
// the caller prints beside the seed.
bool takes(const std::string& text, std::string& why) {
    std::vector<uint8_t> code;
    platform::sm3_assembly_error_t error;
    if (!platform::sm3_assemble(text, code, &error)) {
        why = "line " + std::to_string(error.line) + ": " + error.reason;
        return false;
    }
    program_t program;
    // Unqualified, so this is not platform's decoder: the names platform offers are spelled out in
    // this file, and only sm3_oracle is opened.
    return decode(code, program, why);
}

// The lines of a program.
std::vector<std::string> lines_of(const std::string& text) {
    // A line is kept without its newline, and an empty line is kept as an empty string. Text after
    // the last newline is dropped, so a program has to end in one for its last line to count.
    std::vector<std::string> out;
    size_t start = 0;
    // The search for the next newline is the loop's condition, and start moves one past it:
    // "a\nb\n" gives "a" from 0 to 1, then "b" from 2 to 3, and the search from 4 ends the loop.
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        out.push_back(text.substr(start, end - start));
    return out;
}

// A subroutine called both inside a loop and outside every loop.
bool called_inside_and_outside_loops(const std::string& text) {
    // Both sets belong to one shader's text, so equal label names in the two shaders of a pair are
    // not mixed up.
    std::set<std::string> inside, outside;
    // The depth of open loop and rep blocks at the current line. It follows the text, not the run:
    // a call in a subroutine's body counts as outside unless a loop opens in that same body, even
    // if the subroutine is itself called from a loop.
    int loops = 0;
    for (const std::string& line : lines_of(text)) {
        // Openers carry operands and are told by their prefix, while the closing lines have none
        // and are compared whole. A label starts a new body, so depth returns to 0. For a call,
        // the two characters after the first space are the label: "callnz l1, b3" gives "l1". The
        // lines "loop aL, i0", "call l1", "endloop", "call l1" put l1 in both sets.
        if (line.rfind("loop", 0) == 0 || line.rfind("rep", 0) == 0)
            ++loops;
        else if (line == "endloop" || line == "endrep")
            --loops;
        else if (line.rfind("label", 0) == 0)
            loops = 0;
        else if (line.rfind("call", 0) == 0)
            (loops ? inside : outside).insert(line.substr(line.find(' ') + 1, 2));
    }
    for (const std::string& l : inside)
        if (outside.count(l))
            return true;
    return false;
}

} // namespace

// The checks are EXPECTs, so one bad seed does not hide the later ones, and a failure prints the
// whole shader to try by hand.
TEST(Sm3ProgramGen, EveryPairAssemblesAndIsAProgramThePlatformTakes) {
    for (uint64_t seed = 1; seed <= 200; ++seed) {
        const program_pair_t pair = generate_programs(seed);
        std::string why;
        EXPECT_TRUE(takes(pair.vs, why)) << "seed " << seed << ": " << why << "\n" << pair.vs;
        EXPECT_TRUE(takes(pair.ps, why)) << "seed " << seed << ": " << why << "\n" << pair.ps;
        // The lower bound matters to the next test too, which names the last bound target by
        // targets - 1.
        EXPECT_GE(pair.targets, 1u);
        EXPECT_LE(pair.targets, 4u);
    }
}

// Coverage is judged over the whole set of pairs: a kind passes once one pair shows it. A change
// to the generator that makes a rare kind vanish from these seeds fails here, under that kind's
// name.
TEST(Sm3ProgramGen, ThePairsReachEveryKindOfStatement) {
    // Patterns are searched for within a whole shader, newlines included. A leading \n ties a
    // pattern to the start of a line. In the subroutine patterns, ([^l]|l[^a])* cannot step over
    // the "la" that opens a label line, so the call it finds lies in the same body as the label
    // before it.
    const struct {
        const char* what;
        char stage; // v, p, or e: either
        const char* pattern;
    } kinds[] = {
        {"loop", 'e', "\nloop aL, i"},
        {"rep", 'e', "\nrep i"},
        {"if on a comparison", 'e', "\nif_"},
        {"if on the predicate", 'e', "\nif !?p0"},
        {"if on a boolean", 'e', "\nif b"},
        {"else", 'e', "\nelse\n"},
        {"break on a comparison", 'e', "\nbreak_"},
        {"breakp", 'e', "\nbreakp "},
        {"break in an if", 'e', "\nbreak\n"},
        {"call", 'e', "\ncall l"},
        {"callnz on a boolean", 'e', "\ncallnz l[0-9], b"},
        {"callnz on the predicate", 'e', "\ncallnz l[0-9], !?p0"},
        {"a subroutine calling another", 'e', "label l[0-9]\n([^l]|l[^a])*call(nz)? l[0-9]"},
        {"a subroutine calling one whose label comes after", 'e', "label l0\n([^l]|l[^a])*call(nz)? l[12]"},
        {"a call inside a subroutine's loop", 'e', "label l[0-9]\n((?!ret\n)[^\n]*\n)*(loop aL|rep i)[^\n]*\n((?!end)[^\n]*\n)*call"},
        {"a subroutine addressing by its caller's aL", 'e', "label l[0-9]\n((?!loop|ret\n)[^\n]*\n)*[^\n]*\\[aL"},
        {"ret twice before the subroutines", 'e', "\nret\nret\nlabel"},
        {"setp", 'e', "\nsetp_"},
        {"a predicated setp", 'e', "\n\\(!?p0[^)]*\\) setp_"},
        {"a predicated instruction", 'e', "\n\\(!?p0"},
        {"mova", 'v', "\nmova a0"},
        {"a0 relative", 'v', "c\\[a0\\.[xyzw] \\+"},
        {"aL relative in a vertex shader", 'v', "c\\[aL \\+"},
        {"aL relative in a pixel shader", 'p', "c\\[aL \\+"},
        {"an input at aL in a vertex shader", 'v', "v\\[aL \\+"},
        {"an input at aL in a pixel shader", 'p', "v\\[aL \\+"},
        {"an output at aL", 'v', "o\\[aL \\+"},
        {"two relative sources", 'e', "\\[[^\n]*\\["},
        {"a matrix of relative rows", 'e', "\n(\\(!?p0[^)]*\\) )?m[34]x[234][^\n]*\\]\n"},
        {"a relative rcp, rsq or nrm", 'e', "\n(\\(!?p0[^)]*\\) )?(rcp|rsq|nrm)[^\n]*\\["},
        {"texld", 'p', "\ntexld r"},
        {"texldp", 'p', "\ntexldp r"},
        {"texldb", 'p', "\ntexldb r"},
        {"texldl", 'p', "\ntexldl r"},
        {"texldd", 'p', "\ntexldd r"},
        {"texldl in a vertex shader", 'v', "\ntexldl r"},
        {"a cube read", 'p', "\ntexld[a-z]* r[0-9], [^\n]*s2"},
        {"a cube read in a vertex shader", 'v', "\ntexldl r[0-9], [^\n]*s1"},
        {"a sampler's swizzle", 'p', "\ntexld[a-z]* r[0-9], [^\n]*s[01]\\.[xyzw]"},
        {"texkill", 'p', "\ntexkill "},
        {"texkill of some components", 'p', "\ntexkill r12\\.[xyzw]{1,3}\n"},
        {"texkill of an input", 'p', "\ntexkill v"},
        {"dsx", 'p', "\ndsx "},
        {"dsy", 'p', "\ndsy "},
        {"sincos", 'e', "\n(\\(!?p0[^)]*\\) )?sincos "},
        {"a matrix", 'e', "\n(\\(!?p0[^)]*\\) )?m[34]x[234]"},
        {"a matrix of temporaries", 'e', "\n(\\(!?p0[^)]*\\) )?m[34]x[234][^\n]*, r[0-9]\n"},
        {"lit", 'v', "\n(\\(!?p0[^)]*\\) )?lit"},
        {"lit or dst of some components", 'v', "\n(\\(!?p0[^)]*\\) )?(lit|dst)[a-z_]* [ro][0-9]+\\.[xyzw]{1,3},"},
        {"sgn", 'v', "\n(\\(!?p0[^)]*\\) )?sgn"},
        {"expp and logp", 'v', "\n(\\(!?p0[^)]*\\) )?(expp|logp)"},
        {"log of a plain source", 'e', "\n(\\(!?p0[^)]*\\) )?log[a-z_]* r[0-9](\\.[xyzw]+)?, -?[rcv][0-9]+\\."},
        {"pow of a plain base", 'e', "\n(\\(!?p0[^)]*\\) )?pow[a-z_]* r[0-9](\\.[xyzw]+)?, -?[rcv][0-9]+\\."},
        {"crs of one or two components", 'e', "\n(\\(!?p0[^)]*\\) )?crs r[0-9]\\.[xyz]{1,2},"},
        {"nrm of some of x, y and z", 'e', "\n(\\(!?p0[^)]*\\) )?nrm[a-z_]* r[0-9]\\.[xyz]{1,2},"},
        {"a predicated nrm writing w", 'e', "\n\\(!?p0[^)]*\\) nrm[a-z_]* r[0-9](\\.[xyz]*w)?,"},
        {"cmp", 'p', "\n(\\(!?p0[^)]*\\) )?cmp"},
        {"cmp into its own source", 'p', "\n(\\(!?p0[^)]*\\) )?cmp[a-z_]* r([0-9])(\\.[xyzw]+)?, [^\n]*r\\2[^0-9]"},
        {"dp2add", 'p', "\n(\\(!?p0[^)]*\\) )?dp2add"},
        {"_sat", 'e', "_sat "},
        {"frc_sat", 'e', "frc_sat "},
        {"_pp", 'p', "_pp "},
        {"_abs", 'e', "_abs"},
        {"_centroid", 'p', "_centroid "},
        {"a fog varying", 'e', "dcl_fog "},
        {"a vertex-shader output written in the body", 'v', "\n(add|mul|mad|sub|min|max|dp[34]|frc|abs|mov)(_sat)? o[1-9]"},
        {"oC3", 'p', "mov oC3"},
        {"oDepth", 'p', "mov oDepth"},
        {"vPos", 'p', "dcl vPos"},
        {"vFace", 'p', "dcl vFace"},
        {"vFace outside a comparison", 'p', "\n(?!if|break|dcl)[^\n]*vFace"},
        {"two outputs packed in one register", 'v', "dcl_[a-z0-9]+ o([0-9]+)\\.[xyzw]+\n([^\n]*\n)*dcl_[a-z0-9]+ o\\1\\."},
        {"two inputs packed in one register", 'p', "dcl_[a-z0-9_]+ v([0-9]+)\\.[xyzw]+\n([^\n]*\n)*dcl_[a-z0-9_]+ v\\1\\."},
        {"an input no output writes", 'p', "dcl_texcoord9 "},
        {"a constant table", 'e', "// Registers:"},
        {"a read of a level of detail the derivatives fix", 'p', "\nmad r12\\.x, vPos\\.[xy], c75\\.[xyz], r12\\.x\n"},
        {"texldb's bias", 'p', "\nmov r12\\.w, c76\\.[xy]\ntexldb "},
        {"texldd's gradients", 'p', "\ntexldd r[0-9], r12, s[01], c77"},
        {"a relative read near the end of the file", 'v', "c\\[a0\\.[xyzw] \\+ 25[345]\\]"},
        {"a loop on an integer register the API sets", 'e', "^(?![^]*defi i0)[^]*\nloop aL, i0"},
        {"an if on a boolean register the API sets", 'e', "^(?![^]*defb b3)[^]*\nif b3"},
    };
    // Conditions that one pattern over one shader does not express: they read the pair's flat or
    // targets, look at both shaders, or ask for one text to be present while another is absent.
    const struct {
        const char* what;
        std::function<bool(const program_pair_t&)> holds;
    } pair_kinds[] = {
        {"flat shading", [](const program_pair_t& p) { return p.flat; }},
        {"a bound target not written",
         [](const program_pair_t& p) { return p.ps.find("oC" + std::to_string(p.targets - 1) + ",") == std::string::npos; }},
        {"relative constants without a constant table",
         [](const program_pair_t& p) {
             // Only the vertex shader is looked at, and both halves must hold of the same one.
             return p.vs.find("c[") != std::string::npos && p.vs.find("// Registers:") == std::string::npos;
         }},
        {"a subroutine called inside a loop and outside",
         [](const program_pair_t& p) {
             return called_inside_and_outside_loops(p.vs) || called_inside_and_outside_loops(p.ps);
         }},
        {"a def in the table that relative reads address",
         [](const program_pair_t& p) {
             // The def must be of c16 to c63: 1[6-9] takes 16 to 19, [2-5][0-9] takes 20 to 59 and
             // 6[0-3] the rest, with the comma ending the number. The relative read has to be in
             // the same shader as the def, so each text is tested alone.
             for (const std::string* text : {&p.vs, &p.ps})
                 if (std::regex_search(*text, std::regex("\ndef c(1[6-9]|[2-5][0-9]|6[0-3]),")) &&
                     text->find("c[") != std::string::npos)
                     return true;
             return false;
         }},
        {"sgn of scratch registers not written before",
         [](const program_pair_t& p) {
             return p.vs.find("\nsgn") != std::string::npos && p.vs.find("mov r9, c0") == std::string::npos;
         }},
    };
    // Made once and kept, since each kind searches them again. The seeds are those of the test
    // above, so what is found here is also checked there.
    std::vector<program_pair_t> pairs;
    for (uint64_t seed = 1; seed <= 200; ++seed)
        pairs.push_back(generate_programs(seed));
    for (const auto& k : kinds) {
        // Built once for each kind, outside the loop over the pairs.
        const std::regex pattern(k.pattern);
        bool found = false;
        // Stops at the first pair that matches. Stage v searches the vertex shader alone and p the
        // pixel shader alone; e searches both and is content with either, so it does not show that
        // both stages reach the kind.
        for (size_t i = 0; i < pairs.size() && !found; ++i)
            found = (k.stage != 'p' && std::regex_search(pairs[i].vs, pattern)) ||
                    (k.stage != 'v' && std::regex_search(pairs[i].ps, pattern));
        EXPECT_TRUE(found) << k.what;
    }
    for (const auto& k : pair_kinds)
        EXPECT_TRUE(std::any_of(pairs.begin(), pairs.end(), k.holds)) << k.what;
}
