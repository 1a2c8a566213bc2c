/*
 * Runs small AngelScript functions against the math types that a script_host_t offers to scripts.
 * The fixture joins the helper text and the bodies of two tables into one module, built once per
 * suite, and the tests then look the functions up by name. Boolean cases judge themselves in
 * script, while matrix cases work on a script global that C++ fills beforehand and reads back. The
 * last test builds throwaway modules to pin which float3 expressions the script compiler accepts.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "App/script_host.h"
#include "Core/Math/matrix.h"

using namespace AngelScript;

namespace {

// Script text placed ahead of the case functions. The tolerance of near is absolute, so it suits
// values around 1. is_identity looks at three components of each row and leaves the fourth column
// unchecked. MatrixCases finds the global m by its name, so renaming it here breaks that lookup.
const char* const helpers = R"(
const float pi = 3.14159265;
bool near(float a, float b) { return abs(a - b) < 1e-5; }
bool near(const float3 &in a, const float3 &in b) { return near(a.x, b.x) && near(a.y, b.y) && near(a.z, b.z); }
bool is_identity(const float4x4 &in m) {
  return near(m.axisX, float3(1, 0, 0)) && near(m.axisY, float3(0, 1, 0)) && near(m.axisZ, float3(0, 0, 1)) &&
         near(m.translate, float3(0, 0, 0));
}
float4x4 m;
)";

// Each body is a script function returning true when the case holds.
struct bool_case {
    // Becomes the name of the script function, so it must be a valid identifier and unique across
    // both tables, which share one module.
    const char* name;
    // The pieces of a body are joined without line breaks, so a // comment inside one would
    // swallow the rest of the function.
    const char* body;
};
// In float3_arithmetic, a = (1, 2, 3) takes b through (2.5, 4, 5.5), (3.5, 6, 8.5), (2.5, 5, 7.5)
// and (5, 10, 15) to (1.25, 2.5, 3.75). In from_rotation_gimbal the first and third angles turn
// about the same axis, so to_rotation returns their sum 0.4 + 0.3 = 0.7 in x and leaves z at 0.
// mul_into_second_factor writes its result over an operand, which works only if the product
// doesn't read elements already replaced.
const bool_case bool_cases[] = {
    {"defaults_are_zero", "float3 v; float4 w; float4x4 z;"
                          "return v.x == 0 && v.y == 0 && v.z == 0 && w == float4(0, 0, 0, 0) &&"
                          "       near(z.axisX, float3()) && near(z.translate, float3());"},
    {"rotate_quarter_turn", "return near(rotate(float3(1, 0, 0), float3(0, 0, 1), pi / 2), float3(0, 1, 0));"},
    {"float3_normalize", "float3 v(3, 0, 4); v.normalize(); return near(v, float3(0.6, 0, 0.8)) && near(v.length(), 1);"},
    {"float3_arithmetic", "float3 a(1, 2, 3); float3 b = 2 * a - a / 2 + float3(1, 1, 1); b += a; b -= float3(1, 1, 1);"
                          "b *= 2; b /= 4; return near(b, float3(1.25, 2.5, 3.75)) && near(a.length2(), 14) &&"
                          "       near(dot(a, float3(1, 1, 1)), 6);"},
    {"float3_set_through_const", "const float3 c(1, 2, 3); c.set(4, 5, 6); return near(c, float3(4, 5, 6));"},
    {"float4_compound_yields_itself", "float4 w(1, 2, 3, 4); float4 u = (w *= 2); u += float4(1, 1, 1, 1);"
                                      "return w == float4(2, 4, 6, 8) && u == float4(3, 5, 7, 9) &&"
                                      "       ((w /= 2) -= float4(1, 1, 1, 1)) == float4(0, 1, 2, 3) &&"
                                      "       near(float4(1, 2, 2, 4).length(), 5) && 2 * w / 2 == w * 1;"},
    {"float4_nan_unequal", "float n = sqrt(-1.0f); float4 a(n, 0, 0, 0); return !(a == a) && a != a;"},
    {"invert_orthogonal_scaled", "float4x4 a; a.identity(); a.scale(1); a.set_axisX(float3(2, 0, 0));"
                                 "a.set_axisY(float3(0, 3, 0)); a.set_axisZ(float3(0, 0, 4)); a.rotate(float3(0, 0, 1), 0.5);"
                                 "a.set_translate(float3(5, -6, 7)); float4x4 i; i.invert(a); float4x4 p; p.mul(a, i);"
                                 "float4x4 q; q.mul(i, a); return is_identity(p) && is_identity(q);"},
    {"from_to_rotation_round_trip", "float4x4 a; a.identity(); a.from_rotation(0.3, -0.7, 2.5); float x, y, z;"
                                    "a.to_rotation(x, y, z); return near(x, 0.3) && near(y, -0.7) && near(z, 2.5);"},
    {"from_rotation_gimbal", "float4x4 a; a.identity(); a.from_rotation(0.4, pi / 2, 0.3); float x, y, z;"
                             "a.to_rotation(x, y, z); return near(x, 0.7) && y == 1.5707964 && z == 0;"},
    {"normalize_keeps_z_direction", "float4x4 a; a.identity(); a.set_axisX(float3(3, 0.2, 0)); a.set_axisY(float3(0.1, 2, 0));"
                                    "a.set_axisZ(float3(0, 0, 5)); a.normalize(); return near(a.axisZ, float3(0, 0, 1)) &&"
                                    "near(a.axisX.length(), 1) && near(dot(a.axisX, a.axisY), 0) && near(a.axisY.length(), 1);"},
    {"mul_into_second_factor", "float4x4 a; a.identity(); a.set_translate(float3(1, 2, 3)); float4x4 b; b.identity();"
                               "b.scale(2); b.mul(a, b); return near(b.translate, float3(2, 4, 6)) && near(b.axisX, float3(2, 0, 0));"},
};

// Each body changes the global m, which starts as 1..16 row after row; expected is m afterwards.
struct matrix_case {
    const char* name;
    const char* body;
    // Row after row: element i belongs to row i / 4, column i % 4.
    float expected[16];
};
// Sixteen different starting values make a stray write show up. Scaling by 2 turns the first row
// 1, 2, 3, 4 into 2, 4, 6, 4: the fourth column and the translation row stay.
const matrix_case matrix_cases[] = {
    {"set_axisX_keeps_fourth_column", "m.set_axisX(float3(-1, -2, -3));",
     {-1, -2, -3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
    {"set_translate", "m.set_translate(float3(0, 0, 0));", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0, 0, 0, 16}},
    {"scale_keeps_translation", "m.scale(2);", {2, 4, 6, 4, 10, 12, 14, 8, 18, 20, 22, 12, 13, 14, 15, 16}},
    {"from_rotation_zero_sets_basis_only", "m.from_rotation(0, 0, 0);",
     {1, 0, 0, 4, 0, 1, 0, 8, 0, 0, 1, 12, 13, 14, 15, 16}},
    {"identity", "m.identity();", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
};

class MathScript : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        host = new script_host_t;
        ASSERT_TRUE(host->init()) << host->startup_error;
        std::string text = helpers;
        for (const bool_case& c : bool_cases)
            text += std::string("bool ") + c.name + "() {" + c.body + "}\n";
        for (const matrix_case& c : matrix_cases)
            text += std::string("void ") + c.name + "() {" + c.body + "}\n";
        // All bodies compile together, so a syntax error in one case fails the whole suite here.
        ASSERT_TRUE(host->build_module_from({{"math", text}}));
    }
    static void TearDownTestSuite() { delete host; }

    // Runs the function and leaves its context for the result.
    static asIScriptContext* run(const char* name) {
        asIScriptFunction* f = host->find_function(name);
        EXPECT_NE(f, nullptr) << name;
        asIScriptContext* context = host->get_free_context();
        // Execute runs whatever Prepare last set, so the order matters. The result stays in the
        // context, and the caller reads it from there.
        context->Prepare(f);
        EXPECT_EQ(context->Execute(), asEXECUTION_FINISHED) << name;
        return context;
    }

    // Shared by the whole suite, so script globals keep their values from one run to the next.
    static inline script_host_t* host = nullptr;
};

// A script that does not compile; its messages are dropped.
bool compiles(script_host_t& host, const char* body) {
    // Replaces an earlier module of this name, so each probe starts empty. The helper text isn't
    // in it, and bodies can use only what the engine itself offers.
    asIScriptModule* module = host.engine->GetModule("probe", asGM_ALWAYS_CREATE);
    module->AddScriptSection("probe", (std::string("void probe() {") + body + "}").c_str());
    // Build returns a negative code on an error. The result is kept before Discard, after which
    // the module pointer must not be used.
    const bool ok = module->Build() >= 0;
    module->Discard();
    return ok;
}

TEST_F(MathScript, Cases) {
    // A script bool comes back as a byte, not through the integer getters.
    for (const bool_case& c : bool_cases)
        EXPECT_TRUE(run(c.name)->GetReturnByte()) << c.name;
}

TEST_F(MathScript, MatrixCases) {
    asIScriptModule* module = host->engine->GetModule(nullptr);
    // This is the storage of the script variable itself, so writes through it are seen by the next
    // script function and its changes are read back without copying.
    auto* m = static_cast<float4x4*>(module->GetAddressOfGlobalVar(module->GetGlobalVarIndexByName("m")));
    ASSERT_NE(m, nullptr);
    for (const matrix_case& c : matrix_cases) {
        // Refilled for each case because the previous one changed the same global. For example, i
        // = 6 puts 7 into row 1, column 2.
        for (int i = 0; i < 16; ++i)
            m->m[i / 4][i % 4] = float(i + 1);
        run(c.name);
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(m->m[i / 4][i % 4], c.expected[i], 1e-6f) << c.name << " element " << i;
    }
}

TEST_F(MathScript, Float3CompoundAssignmentYieldsNothingAndHasNoComparison) {
    // Shows that the operator itself exists, so the next refusal comes from using its value.
    // float4 differs: its compound assignments yield the vector and it has ==.
    EXPECT_TRUE(compiles(*host, "float3 v(1, 1, 1); v *= 2;"));
    EXPECT_FALSE(compiles(*host, "float3 v(1, 1, 1); float3 u = (v *= 2);"));
    EXPECT_FALSE(compiles(*host, "float3 v; bool b = v == v;"));
}

} // namespace
