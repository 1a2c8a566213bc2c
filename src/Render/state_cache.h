#pragma once
// The device's state cache. Temporary: nothing is cached yet, so a reset has nothing to drop.

namespace qorrender {

// Forgets every cached binding, so the next draw sets everything again.
void reset_state_cache();

} // namespace qorrender
