/*
 * Refreshes a stored copy of the presentation parameters after each reset.
 */
#include "Render/render_window.h"

#include "Render/device.h"

namespace qorrender {

window_t::window_t() : params(present_parameters()) {}

void window_t::on_reset() { params = present_parameters(); }

} // namespace qorrender
