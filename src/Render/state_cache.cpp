#include "Render/state_cache.h"

namespace qorrender {

void reset_state_cache() {}

} // namespace qorrender
