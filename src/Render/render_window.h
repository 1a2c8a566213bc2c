#pragma once
// A presentation target: a copy of the device's presentation parameters, taken again after every
// reset (the platform fills in the real back-buffer size).
#include "Platform/Gpu/gpu_types.h"
#include "Render/resetable.h"

namespace qorrender {

class window_t final : public resetable_t {
public:
    window_t();
    void on_lost() override {}
    void on_reset() override;

    platform::gpu_present_parameters_t params;
};

} // namespace qorrender
