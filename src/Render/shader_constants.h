#pragma once
// Named shader constants, addressed by the name hash of their names. Values stay set until changed.
// Temporary: the device's state cache will hold them and commit them before each draw.
#include "Core/Math/vector.h"
#include "Core/stringhash.h"

namespace qorrender {

// The first of `count` registers kept for the name: allocated from a running counter on the name's
// first use; later calls return the same register whatever their count. Names keep their
// registers for the life of the process.
uint32_t register_constant(stringhash name, uint32_t count);
// The same for sampler slots.
uint32_t register_sampler(stringhash name, uint32_t count);

void set_constant_float4(stringhash name, const float4& value);
// The value last set under the name, or null.
const float4* find_constant_float4(stringhash name);

} // namespace qorrender
