#pragma once
// What the rasteriser is asked to do a frame, pass by pass: told of the draws, clears, copies and
// framebuffer bindings that pass through gl_calls.cpp while measuring is on. A pass is a run of them
// into one draw framebuffer (0 is the window's). Each draw is measured by GL's own queries: the
// fragments the pixel shader ran for (ARB_pipeline_statistics_query, where the context has it) and
// the samples that passed the depth test; clears and copies by the pixels they cover. None of it
// depends on the machine's load, so a change of the frame's work can be checked on a busy machine.
#include <cstdint>
#include <string>
#include <vector>

namespace gl_work {

struct pass_t {
    uint32_t framebuffer = 0;
    int width = 0, height = 0; // the viewport of its first draw, else what its first clear or copy covers
    double draws = 0, full_screen_draws = 0; // a full-screen draw is one triangle of three vertices, unindexed
    double fragments = 0, full_screen_fragments = 0; // pixel shader invocations
    double samples = 0;                              // samples that passed the depth test
    double cleared = 0, copied = 0;                  // pixels cleared, pixels written by copies
};

// Measuring on from the next call (queries made on the current context), or off (its queries deleted,
// so stop while that context is current).
void start();
void stop();
bool on();
// Closes a frame: its queries are read and its passes kept.
void next_frame();

// The frames measured since start, pass by pass, averaged over them (frames whose passes differ from
// the first's in number or framebuffers are counted apart and left out).
struct report_t {
    std::vector<pass_t> passes;
    int frames = 0, frames_left_out = 0;
    bool has_fragments = false; // the context counts pixel shader invocations
    pass_t total() const;
    std::string table() const; // one line a pass and the totals
};
report_t report();

// gl_calls.cpp's forwarders tell of the calls that matter here, before the driver runs them.
enum class op { draw_arrays, draw_elements, blit, clear, bind_framebuffer, viewport, scissor, enable, disable };
void before(op o, const uint64_t* args);
void after(op o);

} // namespace gl_work
