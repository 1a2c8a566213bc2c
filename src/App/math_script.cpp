/*
 * Exposes the types float4, float3 and float4x4 to scripts, with one registration function for
 * each. Every such function declares the type first, then adds fields where the type has them,
 * constructors and methods, and returns the first declaration the engine refused, or null. The
 * tables pair a script declaration with a function that takes its object, arguments and return
 * slot from the generic call interface and passes them to the C++ operators or to helpers here.
 * Matrices keep the X, Y and Z axes in rows 0 to 2 and the translation in row 3. float3 has to be
 * registered before float4x4, whose methods name it.
 */
#include "App/math_script.h"

#include <cmath>
#include <new>

#include "App/script_registration.h"
#include "Core/Math/matrix.h"

using namespace AngelScript;

namespace {

// Refers to the script's own object, so writing through it changes the script's variable.
template <class T>
T& self(asIScriptGeneric* g) {
    return *static_cast<T*>(g->GetObject());
}
// For parameters declared as references, where the argument's address is that of the referenced
// object. Floats passed by value go through farg.
template <class T>
T& arg(asIScriptGeneric* g, asUINT i) {
    return *static_cast<T*>(g->GetArgAddress(i));
}
// The return slot is raw memory that holds no object yet, so the value is constructed there and
// not assigned.
template <class T>
void result(asIScriptGeneric* g, const T& value) {
    new (g->GetAddressOfReturnLocation()) T(value);
}
float farg(asIScriptGeneric* g, asUINT i) { return g->GetArgFloat(i); }

// These flags describe the C++ classes to the engine: copied as plain bytes, with a constructor
// and an assignment operator, and made of floats alone. A type that gains another kind of member
// no longer fits them.
constexpr asDWORD pod_flags = asOBJ_VALUE | asOBJ_POD | asOBJ_APP_CLASS_CA | asOBJ_APP_CLASS_ALLFLOATS;

// The first declaration refused, or null.
const char* check(int r, const char* declaration) { return r < 0 ? declaration : nullptr; }

// Stops at the first refused row; the rows before it stay registered.
const char* constructors(asIScriptEngine* e, const char* type, const script_method_t* rows, int n) {
    for (int i = 0; i < n; ++i)
        if (e->RegisterObjectBehaviour(type, asBEHAVE_CONSTRUCT, rows[i].declaration, asFUNCTION(rows[i].function),
                                       asCALL_GENERIC) < 0)
            return rows[i].declaration;
    return nullptr;
}

// Field i is placed at byte offset 4 * i, so the names must be listed in memory order with no gaps
// between the floats: the third name, "float z", gets offset 8.
const char* properties(asIScriptEngine* e, const char* type, const char* const* names, int n) {
    for (int i = 0; i < n; ++i)
        if (e->RegisterObjectProperty(type, names[i], int(i * sizeof(float))) < 0)
            return names[i];
    return nullptr;
}

// Rodrigues' rotation of v about the unit axis a, as float4x4::rotate turns each axis row.
float3 rotate_about(const float3& v, const float3& a, float angle) {
    const float c = float(std::cos(double(angle)));
    const float s = float(std::sin(double(angle)));
    // Splits v into d along the axis and p across it; only p turns. The split is right only for an
    // axis of length 1. Turning (1, 0, 0) about (0, 0, 1) by 90 degrees gives d = 0 and p = v, and
    // the sine term yields (0, 1, 0).
    const float d = dot(a, v);
    const float3 p = v - a * d;
    return p * c + cross(a, p) * s + a * d;
}

// --- float4 ---------------------------------------------------------------------------------

const script_method_t float4_constructors[] = {
    {"void f()", [](asIScriptGeneric* g) { new (g->GetObject()) float4(); }},
    {"void f(const float4 &in)", [](asIScriptGeneric* g) { new (g->GetObject()) float4(arg<float4>(g, 0)); }},
    {"void f(float, float, float, float)",
     [](asIScriptGeneric* g) { new (g->GetObject()) float4(farg(g, 0), farg(g, 1), farg(g, 2), farg(g, 3)); }},
};

// The compound operators return the address of the object they changed, so scripts can chain them.
// opMul_r serves a float on the left, as in 2 * v.
const script_method_t float4_methods[] = {
    {"float4 &opAddAssign(const float4 &in)",
     [](asIScriptGeneric* g) { g->SetReturnAddress(&(self<float4>(g) += arg<float4>(g, 0))); }},
    {"float4 &opSubAssign(const float4 &in)",
     [](asIScriptGeneric* g) { g->SetReturnAddress(&(self<float4>(g) -= arg<float4>(g, 0))); }},
    {"float4 &opMulAssign(float)", [](asIScriptGeneric* g) { g->SetReturnAddress(&(self<float4>(g) *= farg(g, 0))); }},
    {"float4 &opDivAssign(float)",
     [](asIScriptGeneric* g) {
         // Divides each component separately instead of multiplying by a reciprocal, which could
         // round differently. opDiv below does the same, so v /= s and v = v / s agree.
         float4& v = self<float4>(g);
         const float s = farg(g, 0);
         v.x /= s, v.y /= s, v.z /= s, v.w /= s;
         g->SetReturnAddress(&v);
     }},
    {"bool opEquals(const float4 &in) const",
     [](asIScriptGeneric* g) { g->SetReturnByte(self<float4>(g) == arg<float4>(g, 0)); }},
    {"float4 opAdd(const float4 &in) const",
     [](asIScriptGeneric* g) { result(g, self<float4>(g) + arg<float4>(g, 0)); }},
    {"float4 opSub(const float4 &in) const",
     [](asIScriptGeneric* g) { result(g, self<float4>(g) - arg<float4>(g, 0)); }},
    {"float4 opMul_r(float) const", [](asIScriptGeneric* g) { result(g, farg(g, 0) * self<float4>(g)); }},
    {"float4 opMul(float) const", [](asIScriptGeneric* g) { result(g, self<float4>(g) * farg(g, 0)); }},
    {"float4 opDiv(float) const",
     [](asIScriptGeneric* g) {
         const float4& v = self<float4>(g);
         const float s = farg(g, 0);
         result(g, float4(v.x / s, v.y / s, v.z / s, v.w / s));
     }},
    {"float length() const",
     [](asIScriptGeneric* g) { g->SetReturnFloat(std::sqrt(dot(self<float4>(g), self<float4>(g)))); }},
};

// --- float3 ---------------------------------------------------------------------------------

const script_method_t float3_constructors[] = {
    {"void f()", [](asIScriptGeneric* g) { new (g->GetObject()) float3(); }},
    {"void f(const float3 &in)", [](asIScriptGeneric* g) { new (g->GetObject()) float3(arg<float3>(g, 0)); }},
    {"void f(float, float, float)",
     [](asIScriptGeneric* g) { new (g->GetObject()) float3(farg(g, 0), farg(g, 1), farg(g, 2)); }},
};

// The compound operators return nothing, so they cannot be chained.
const script_method_t float3_methods[] = {
    {"void opAddAssign(const float3 &in)", [](asIScriptGeneric* g) { self<float3>(g) += arg<float3>(g, 0); }},
    {"void opSubAssign(const float3 &in)", [](asIScriptGeneric* g) { self<float3>(g) -= arg<float3>(g, 0); }},
    {"void opMulAssign(float)", [](asIScriptGeneric* g) { self<float3>(g) *= farg(g, 0); }},
    {"void opDivAssign(float)", [](asIScriptGeneric* g) { self<float3>(g) /= farg(g, 0); }},
    {"float3 opAdd(const float3 &in) const",
     [](asIScriptGeneric* g) { result(g, self<float3>(g) + arg<float3>(g, 0)); }},
    {"float3 opSub(const float3 &in) const",
     [](asIScriptGeneric* g) { result(g, self<float3>(g) - arg<float3>(g, 0)); }},
    {"float3 opMul(float) const", [](asIScriptGeneric* g) { result(g, self<float3>(g) * farg(g, 0)); }},
    {"float3 opMul_r(float) const", [](asIScriptGeneric* g) { result(g, self<float3>(g) * farg(g, 0)); }},
    {"float3 opDiv(float) const", [](asIScriptGeneric* g) { result(g, self<float3>(g) / farg(g, 0)); }},
    // Declared const, yet writes: scripts rely on setting through a const reference.
    {"void set(float,float,float) const",
     [](asIScriptGeneric* g) { self<float3>(g).set(farg(g, 0), farg(g, 1), farg(g, 2)); }},
    {"void normalize()", [](asIScriptGeneric* g) { self<float3>(g) /= length(self<float3>(g)); }},
};

// Free functions, called without an object. The second argument of rotate is the axis, which must
// have length 1, and the third is the angle in radians.
const script_method_t float3_functions[] = {
    {"float dot(const float3& in, const float3& in)",
     [](asIScriptGeneric* g) { g->SetReturnFloat(dot(arg<float3>(g, 0), arg<float3>(g, 1))); }},
    {"float3 rotate(const float3& in, const float3& in,float)",
     [](asIScriptGeneric* g) { result(g, rotate_about(arg<float3>(g, 0), arg<float3>(g, 1), farg(g, 2))); }},
};

// length2 is the squared length and saves the square root: (3, 4, 0) has length 5 and length2 25.
// Comparing it with a limit means squaring the limit too.
const script_method_t float3_length_methods[] = {
    {"float length() const", [](asIScriptGeneric* g) { g->SetReturnFloat(length(self<float3>(g))); }},
    {"float length2() const",
     [](asIScriptGeneric* g) { g->SetReturnFloat(dot(self<float3>(g), self<float3>(g))); }},
};

// --- float4x4 -------------------------------------------------------------------------------

// Z kept in direction; Y is not normalised again.
void orthonormalise(float4x4& m) {
    // The old X axis is ignored and rebuilt from Y and Z, so a mirrored matrix comes out
    // unmirrored. Y must not be parallel to Z, or their cross product has no direction. The
    // translation stays as it is.
    float3& x = m.axis(0);
    float3& y = m.axis(1);
    float3& z = m.axis(2);
    z /= length(z);
    // The order matters: Z must already have length 1, and X must be finished before Y is derived
    // from both. With Z = (0, 0, 3) and Y = (0, 2, 1), Z becomes (0, 0, 1), X becomes (1, 0, 0)
    // and Y becomes (0, 1, 0), losing its lean towards Z.
    x = cross(y, z);
    x /= length(x);
    y = cross(z, x);
}

// Inverse for mutually orthogonal axis rows of any lengths.
void invert_orthogonal(float4x4& out, const float4x4& m) {
    // Built in a local matrix and copied out last, so out may be the same matrix as m.
    float4x4 r;
    for (int i = 0; i < 3; ++i) {
        // Transposing inverts a pure rotation; dividing by the squared axis length also undoes the
        // scale. An X axis of (2, 0, 0) has s = 4 and gives 2 / 4 = 0.5. No axis may have zero
        // length.
        const float s = dot(m.axis(i), m.axis(i));
        for (int j = 0; j < 3; ++j)
            r.m[j][i] = m.m[i][j] / s;
    }
    // The new translation is the old one negated and taken through the inverse just computed, so
    // this must follow the loop above. With the X scale of 2 and a translation of (6, 0, 0), the
    // result is -(6 * 0.5) = -3 in X.
    const float3& t = m.translation();
    for (int j = 0; j < 3; ++j)
        r.m[3][j] = -(t.x * r.m[0][j] + t.y * r.m[1][j] + t.z * r.m[2][j]);
    r.m[3][3] = 1;
    out = r;
}

// The parameter names do not match the axes: x turns about the Y axis, y about the X axis and z
// about the Z axis. For a row vector the turn about Z comes first, then X, then Y. Only the three
// axis rows are written, so translation and the fourth column keep their values; a freshly
// constructed, all-zero matrix still has m[3][3] = 0 afterwards.
void from_rotation(float4x4& m, float x, float y, float z) {
    const float cx = float(std::cos(double(x))), sx = float(std::sin(double(x)));
    const float cy = float(std::cos(double(y))), sy = float(std::sin(double(y)));
    const float cz = float(std::cos(double(z))), sz = float(std::sin(double(z)));
    // With x at 90 degrees and the others 0, the X axis becomes (0, 0, -1) and the Z axis (1, 0,
    // 0).
    m.axis(0) = {cz * cx - sz * sy * sx, sz * cy, -sz * sy * cx - cz * sx};
    m.axis(1) = {-cz * sy * sx - sz * cx, cz * cy, sz * sx - cz * sy * cx};
    m.axis(2) = {sx * cy, sy, cx * cy};
}

// R is the row. Row 3 serves get_translate, so one template covers the axes and the translation.
template <int R>
void get_axis(asIScriptGeneric* g) {
    result(g, self<float4x4>(g).axis(R));
}
// Stores the vector as given, without normalising it or adjusting the other axes; a script that
// needs a clean frame calls normalize afterwards.
template <int R>
void set_axis(asIScriptGeneric* g) {
    self<float4x4>(g).axis(R) = arg<float3>(g, 0);
}

// No constructor but this one, which gives a matrix a defined content: zero.
const script_method_t float4x4_constructors[] = {
    {"void f()", [](asIScriptGeneric* g) { new (g->GetObject()) float4x4(); }},
};

// Scripts reach the elements only through these methods, since no fields are registered for the
// type. invert expects axes at right angles to each other, and normalize can bring them there.
const script_method_t float4x4_methods[] = {
    {"float3 get_axisX() const", get_axis<0>},
    {"float3 get_axisY() const", get_axis<1>},
    {"float3 get_axisZ() const", get_axis<2>},
    {"float3 get_translate() const", get_axis<3>},
    {"void set_axisX(const float3& in)", set_axis<0>},
    {"void set_axisY(const float3& in)", set_axis<1>},
    {"void set_axisZ(const float3& in)", set_axis<2>},
    {"void set_translate(const float3& in)", set_axis<3>},
    {"void normalize()", [](asIScriptGeneric* g) { orthonormalise(self<float4x4>(g)); }},
    {"void scale(float s)",
     [](asIScriptGeneric* g) {
         // Row 3 is left out, so scaling changes the axes but not the position.
         for (int r = 0; r < 3; ++r)
             self<float4x4>(g).axis(r) *= farg(g, 0);
     }},
    {"void rotate(const float3& in, float)",
     [](asIScriptGeneric* g) { self<float4x4>(g).rotate(arg<float3>(g, 0), farg(g, 1)); }},
    {"void identity()", [](asIScriptGeneric* g) { self<float4x4>(g).identity(); }},
    {"void invert(const float4x4& in)",
     [](asIScriptGeneric* g) { invert_orthogonal(self<float4x4>(g), arg<float4x4>(g, 0)); }},
    {"void mul(const float4x4& in,const float4x4& in)",
     [](asIScriptGeneric* g) {
         // The product must not be written into its second factor while it is read.
         const float4x4 b = arg<float4x4>(g, 1);
         self<float4x4>(g).mul(arg<float4x4>(g, 0), b);
     }},
    {"void from_rotation(float,float,float)",
     [](asIScriptGeneric* g) { from_rotation(self<float4x4>(g), farg(g, 0), farg(g, 1), farg(g, 2)); }},
    {"void to_rotation(float& out,float& out,float& out) const",
     [](asIScriptGeneric* g) {
         // The three arguments are output references, so the results are written straight to the
         // addresses the engine supplies.
         self<float4x4>(g).to_rotation(arg<float>(g, 0), arg<float>(g, 1), arg<float>(g, 2));
     }},
};

// Takes the row count from the table's type, so adding a row needs no change to a separate count.
template <int N>
const char* constructors(asIScriptEngine* e, const char* type, const script_method_t (&rows)[N]) {
    return constructors(e, type, rows, N);
}

} // namespace

const char* register_float4_script_type(asIScriptEngine* e) {
    static const char* const names[] = {"float x", "float y", "float z", "float w"};
    if (const char* r = check(e->RegisterObjectType("float4", sizeof(float4), pod_flags), "float4"))
        return r;
    if (const char* r = properties(e, "float4", names, 4))
        return r;
    if (const char* r = constructors(e, "float4", float4_constructors))
        return r;
    return register_script_methods(e, "float4", float4_methods);
}

// The type comes first because its constructors, methods and the global functions all name it in
// their declarations.
const char* register_float3_script_type(asIScriptEngine* e) {
    static const char* const names[] = {"float x", "float y", "float z"};
    if (const char* r = check(e->RegisterObjectType("float3", sizeof(float3), pod_flags), "float3"))
        return r;
    if (const char* r = properties(e, "float3", names, 3))
        return r;
    if (const char* r = constructors(e, "float3", float3_constructors))
        return r;
    if (const char* r = register_script_methods(e, "float3", float3_methods))
        return r;
    // These belong to no type, so they cannot go through register_script_methods and are
    // registered one by one.
    for (const script_method_t& f : float3_functions)
        if (e->RegisterGlobalFunction(f.declaration, asFUNCTION(f.function), asCALL_GENERIC) < 0)
            return f.declaration;
    return register_script_methods(e, "float3", float3_length_methods);
}

const char* register_float4x4_script_type(asIScriptEngine* e) {
    if (const char* r = check(e->RegisterObjectType("float4x4", sizeof(float4x4), pod_flags), "float4x4"))
        return r;
    if (const char* r = constructors(e, "float4x4", float4x4_constructors))
        return r;
    return register_script_methods(e, "float4x4", float4x4_methods);
}
