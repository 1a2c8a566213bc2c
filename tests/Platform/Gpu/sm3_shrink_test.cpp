// The shrinker of the differential test's failing cases (tests/support/sm3_shrink.h), on failures
// made up here: what the failure does not need goes, what it needs stays.
#include <gtest/gtest.h>

#include "Platform/Gpu/sm3_assemble.h"
#include "support/sm3_interpreter.h"
#include "support/sm3_program_gen.h"
#include "support/sm3_shrink.h"

using namespace sm3_oracle;

namespace {

bool valid(const shader_case_t& c) {
    for (const std::string* text : {&c.vs, &c.ps}) {
        std::vector<uint8_t> code;
        program_t program;
        std::string why;
        if (!platform::sm3_assemble(*text, code) || !decode(code, program, why))
            return false;
    }
    return true;
}

size_t lines(const std::string& text) { return size_t(std::count(text.begin(), text.end(), '\n')); }

} // namespace

TEST(Sm3Shrink, WhatTheFailureDoesNotNeedGoes) {
    // A random pair "fails" while its pixel shader holds an rcp and it draws into two targets: the
    // least such pair is a pixel shader of a few lines, the rcp's operands plain.
    for (uint64_t seed = 1; seed <= 40; ++seed) {
        const program_pair_t pair = generate_programs(seed);
        if (pair.ps.find("\nrcp") == std::string::npos || pair.targets < 2)
            continue;
        const shader_case_t c{"seed", seed, pair.targets, pair.flat, pair.vs, pair.ps};
        size_t calls = 0;
        const auto fails = [&](const shader_case_t& k) {
            ++calls;
            return valid(k) && k.targets >= 2 && k.ps.find("\nrcp") != std::string::npos;
        };
        const shader_case_t small = shrink(c, fails);
        EXPECT_TRUE(fails(small));
        EXPECT_EQ(small.targets, 2u);
        EXPECT_LE(lines(small.ps), 7u) << small.ps; // version, rcp, what it reads, a colour written, declarations
        EXPECT_LE(lines(small.vs), 4u) << small.vs; // version, the position declared, read and written
        EXPECT_EQ(small.vs.find("def"), std::string::npos) << small.vs;
        const size_t at = small.ps.find("\nrcp");
        const std::string rcp = small.ps.substr(at + 1, small.ps.find('\n', at + 1) - at - 1);
        EXPECT_EQ(rcp.find_first_of("-("), std::string::npos) << rcp;
        EXPECT_EQ(rcp.find("_"), std::string::npos) << rcp;
        EXPECT_LE(calls, 1501u);
        return;
    }
    FAIL() << "no seed made a pixel shader with an rcp";
}

// The number of tries is bounded: a failure that holds of everything stops at the bound.
TEST(Sm3Shrink, TriesAtMostItsBound) {
    const program_pair_t pair = generate_programs(3);
    size_t calls = 0;
    shrink({"seed", 3, pair.targets, pair.flat, pair.vs, pair.ps},
           [&](const shader_case_t&) { return ++calls, false; }, 50);
    EXPECT_EQ(calls, 50u);
}
