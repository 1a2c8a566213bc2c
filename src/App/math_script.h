#pragma once
// The script value types float4, float3 and float4x4. Each function registers one type with the
// generic calling convention and returns the declaration that the engine refused, or null.
// The script host calls them in this order: float4, float3, float4x4.
#include <angelscript.h>

const char* register_float4_script_type(AngelScript::asIScriptEngine* engine);
const char* register_float3_script_type(AngelScript::asIScriptEngine* engine);
const char* register_float4x4_script_type(AngelScript::asIScriptEngine* engine);
