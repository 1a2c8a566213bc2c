// Links the layers before any benchmark runs, as the program does at start-up, so a benchmark measures
// the calls the program makes.
#include "Program/layer_links.h"

namespace {
[[maybe_unused]] const bool layers_linked = (link_layers(), true);
}
