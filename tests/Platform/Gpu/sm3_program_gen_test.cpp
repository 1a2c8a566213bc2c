// The random program pairs of tests/support/sm3_program_gen.h: each assembles and is a program the
// platform takes (the reference interpreter's checks), together they reach every kind of statement, and
// a shape left out never appears.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>

#include "Platform/Gpu/sm3_assemble.h"
#include "support/sm3_interpreter.h"
#include "support/sm3_program_gen.h"

using namespace sm3_oracle;

namespace {

bool takes(const std::string& text, std::string& why) {
    std::vector<uint8_t> code;
    platform::sm3_assembly_error_t error;
    if (!platform::sm3_assemble(text, code, &error)) {
        why = "line " + std::to_string(error.line) + ": " + error.reason;
        return false;
    }
    program_t program;
    return decode(code, program, why);
}

} // namespace

TEST(Sm3ProgramGen, EveryPairAssemblesAndIsAProgramThePlatformTakes) {
    for (const uint32_t shapes : {0u, every_shape}) {
        for (uint64_t seed = 1; seed <= 150; ++seed) {
            const program_pair_t pair = generate_programs(seed, shapes);
            std::string why;
            EXPECT_TRUE(takes(pair.vs, why)) << "seed " << seed << ": " << why << "\n" << pair.vs;
            EXPECT_TRUE(takes(pair.ps, why)) << "seed " << seed << ": " << why << "\n" << pair.ps;
            EXPECT_GE(pair.targets, 1u);
            EXPECT_LE(pair.targets, 4u);
        }
    }
}

// Whether a vertex shader declares two varyings in one register.
bool packs(const std::string& vs) {
    static const std::regex output("\ndcl_[a-z]+[0-9]* (o[0-9]+)");
    std::set<std::string> registers;
    std::smatch m;
    for (auto it = vs.cbegin(); std::regex_search(it, vs.cend(), m, output); it = m[0].second)
        if (!registers.insert(m[1].str()).second)
            return true;
    return false;
}

TEST(Sm3ProgramGen, ThePairsReachEveryKindOfStatement) {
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
        {"a subroutine calling another", 'e', "label l0\n([^l]|l[^a])*call(nz)? l[12]"},
        {"setp", 'e', "\nsetp_"},
        {"a predicated instruction", 'e', "\n\\(!?p0"},
        {"mova", 'v', "\nmova a0"},
        {"a0 relative", 'v', "c\\[a0\\.[xyzw] \\+"},
        {"aL relative in a vertex shader", 'v', "c\\[aL \\+"},
        {"aL relative in a pixel shader", 'p', "c\\[aL \\+"},
        {"texld", 'p', "\ntexld r"},
        {"texldp", 'p', "\ntexldp r"},
        {"texldb", 'p', "\ntexldb r"},
        {"texldl", 'p', "\ntexldl r"},
        {"texldd", 'p', "\ntexldd r"},
        {"texldl in a vertex shader", 'v', "\ntexldl r"},
        {"texkill", 'p', "\ntexkill "},
        {"dsx", 'p', "\ndsx "},
        {"dsy", 'p', "\ndsy "},
        {"sincos", 'e', "\n(\\(!?p0[^)]*\\) )?sincos "},
        {"a matrix", 'e', "\n(\\(!?p0[^)]*\\) )?m[34]x[234]"},
        {"lit", 'v', "\n(\\(!?p0[^)]*\\) )?lit"},
        {"sgn", 'v', "\n(\\(!?p0[^)]*\\) )?sgn"},
        {"cmp", 'p', "\n(\\(!?p0[^)]*\\) )?cmp"},
        {"dp2add", 'p', "\n(\\(!?p0[^)]*\\) )?dp2add"},
        {"_sat", 'e', "_sat "},
        {"_abs", 'e', "_abs"},
        {"a vertex-shader output written in the body", 'v', "\n(add|mul|mad|sub|min|max|dp[34]|frc|abs|mov)(_sat)? o[1-9]"},
        {"oC3", 'p', "mov oC3"},
        {"oDepth", 'p', "mov oDepth"},
        {"vPos", 'p', "dcl vPos"},
        {"vFace", 'p', "dcl vFace"},
        {"a constant table", 'e', "// Registers:"},
        {"a fog varying", 'v', "dcl_fog"},
        {"an input no output writes", 'p', "dcl_texcoord9"},
    };
    std::vector<program_pair_t> pairs;
    for (uint64_t seed = 1; seed <= 200; ++seed)
        pairs.push_back(generate_programs(seed, every_shape));
    for (const auto& k : kinds) {
        const std::regex pattern(k.pattern);
        bool found = false;
        for (size_t i = 0; i < pairs.size() && !found; ++i)
            found = (k.stage != 'p' && std::regex_search(pairs[i].vs, pattern)) ||
                    (k.stage != 'v' && std::regex_search(pairs[i].ps, pattern));
        EXPECT_TRUE(found) << k.what;
    }
    EXPECT_TRUE(std::any_of(pairs.begin(), pairs.end(), [](const program_pair_t& p) { return packs(p.vs); }));
    EXPECT_TRUE(std::any_of(pairs.begin(), pairs.end(), [](const program_pair_t& p) { return p.flat; }));
}

TEST(Sm3ProgramGen, AShapeLeftOutNeverAppears) {
    const struct {
        const char* what;
        const char* pattern;
    } shapes[] = {
        {"crs of one or two components", "crs r[0-9]\\.[xyz]{1,2},"},
        {"nrm of some of x, y, z without w", "nrm r[0-9]\\.(x|y|z|xy|xz|yz)[^a-z]"},
        {"texkill of some components", "texkill r12\\."},
        {"a fog varying", "dcl_fog"},
        {"an input no output writes", "dcl_texcoord9"},
        {"ret, ret", "\nret\nret\n"},
        {"a matrix of relative rows", "m[34]x[234][^\n]*\\]\n"},
        {"_sat with a relative source", "_sat [^\n]*\\["},
        {"rcp or rsq of a relative source", "r(cp|sq)[^\n]*\\["},
        {"a relative source beside a modifier", "(-|_abs)[^\n]*\\[|\\][^\n]*(-|_abs)"},
    };
    std::vector<std::regex> patterns;
    for (const auto& s : shapes)
        patterns.emplace_back(s.pattern);
    for (uint64_t seed = 1; seed <= 120; ++seed) {
        const program_pair_t pair = generate_programs(seed, 0);
        EXPECT_FALSE(pair.flat);
        EXPECT_FALSE(packs(pair.vs)) << pair.vs;
        for (size_t k = 0; k < patterns.size(); ++k)
            for (const std::string* text : {&pair.vs, &pair.ps})
                EXPECT_FALSE(std::regex_search(*text, patterns[k])) << shapes[k].what << "\n" << *text;
    }
}
