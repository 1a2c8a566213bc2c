#pragma once
// Named shader constants, addressed by the name hash of their names. Values stay set until changed.
// Temporary: the device's state cache will hold them and commit them before each draw.
#include "Core/Math/vector.h"
#include "Core/stringhash.h"

namespace qorrender {

void set_constant_float4(stringhash name, const float4& value);
// The value last set under the name, or null.
const float4* find_constant_float4(stringhash name);

} // namespace qorrender
