#pragma once
// kdr_tracer_t: the ribbon that follows a bullet, a tracer entity or a beam. Temporary: only its
// attached flag exists yet; the nodes, fading and drawing come with the tracer ribbons.
#include <cstdint>

class kdr_tracer_t {
public:
    // 1 while its owner still feeds the ribbon; once cleared the ribbon fades out by itself and the
    // controller frees its slot.
    uint8_t attached = 1;
};
