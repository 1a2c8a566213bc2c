#pragma once
// Device-dependent objects. Default-pool device objects do not survive a device reset: every
// object that holds one registers here, releases it when the device is lost and makes it again
// once the device has been reset.
#include <cstdint>
#include <vector>

namespace qorrender {

// Called as callback(object, reset): reset false when the device was lost, true once it is reset.
using reset_callback_t = void (*)(void* object, bool reset);

struct reset_registration_t {
    reset_callback_t callback = nullptr;
    void* object = nullptr;
};

// Adds a pair to the registry.
void register_reset_callback(reset_callback_t callback, void* object);
// Removes the first equal pair by moving the last pair into its place (order is not kept). Returns
// the index at which it stopped: the removed pair's, or the count when nothing matched.
uint32_t unregister_reset_callback(reset_callback_t callback, void* object);
// Calls every registered callback in index order. The registry is read afresh after each call, so
// a callback may add or remove pairs.
void notify_reset_callbacks(bool reset);
const std::vector<reset_registration_t>& reset_registry();

// The base of every device-dependent object: registered for its whole life.
class resetable_t {
public:
    resetable_t();
    virtual ~resetable_t();
    resetable_t(const resetable_t&) = delete;
    resetable_t& operator=(const resetable_t&) = delete;

    // Releases every default-pool device object.
    virtual void on_lost() = 0;
    // Makes them again.
    virtual void on_reset() = 0;

    static void resetable_callback(void* object, bool reset);
};

} // namespace qorrender
