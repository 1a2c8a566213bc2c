#pragma once
// The failures a test injects into the graphics stand-in. Inline, so that the buffer lock, which
// immediate geometry calls for every batch, reads its flag without a call.

namespace platform {

struct gpu_faults_t {
    bool fail_create = false;        // the adapter object cannot be made
    bool fail_create_device = false; // device creation fails
    bool fail_caps = false;          // the capabilities cannot be read
    bool fail_lock = false;          // buffer locks fail
};

namespace gpu_internal {
inline gpu_faults_t faults;
}

inline gpu_faults_t& gpu_faults() { return gpu_internal::faults; }

} // namespace platform
