/*
 * Keeps a process-wide list of callback and object pairs and calls them on device loss or reset.
 * Each resetable_t adds itself on construction and removes itself on destruction, with one static
 * callback forwarding to its virtual methods.
 */
#include "Render/resetable.h"

#include <cstddef>

namespace qorrender {
namespace {

std::vector<reset_registration_t>& registry() {
    // Built on first call, so objects constructed during static initialisation can register.
    static std::vector<reset_registration_t> pairs;
    return pairs;
}

} // namespace

void register_reset_callback(reset_callback_t callback, void* object) { registry().push_back({callback, object}); }

uint32_t unregister_reset_callback(reset_callback_t callback, void* object) {
    std::vector<reset_registration_t>& pairs = registry();
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        if (pairs[i].callback == callback && pairs[i].object == object) {
            // The last pair fills the gap, so registration order is not kept.
            pairs[i] = pairs.back();
            pairs.pop_back();
            return uint32_t(i);
        }
    }
    return uint32_t(pairs.size());
}

void notify_reset_callbacks(bool reset) {
    const std::vector<reset_registration_t>& pairs = registry();
    // Indexing with a fresh size survives reallocation when a callback registers more.
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const reset_registration_t r = pairs[i]; // the call may change the registry
        r.callback(r.object, reset);
    }
}

const std::vector<reset_registration_t>& reset_registry() { return registry(); }

resetable_t::resetable_t() { register_reset_callback(resetable_callback, this); }

resetable_t::~resetable_t() { unregister_reset_callback(resetable_callback, this); }

void resetable_t::resetable_callback(void* object, bool reset) {
    // Matches the resetable_t pointer registered by the constructor.
    resetable_t* r = static_cast<resetable_t*>(object);
    if (reset)
        r->on_reset();
    else
        r->on_lost();
}

} // namespace qorrender
