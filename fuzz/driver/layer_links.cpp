// Links the layers before the first input, as the program does at start-up, so a target reads its
// input with the hooks the program sets.
#include "Program/layer_links.h"

namespace {
[[maybe_unused]] const bool layers_linked = (link_layers(), true);
}
