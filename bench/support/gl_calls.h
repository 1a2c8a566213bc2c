#pragma once
// Every OpenGL call of a benchmark's process passes through here: the program defines the GL functions
// the backend calls, and each forwards to the driver's own (found after the program's in the lookup
// order). So a benchmark sees the calls as the driver does, apart from the backend's own counters:
// how many, how many set a piece of GL state, and of those how many set what GL already held (a model
// of the context's state, kept from its creation, says so), the storage GL was asked to allocate
// (buffers, textures, renderbuffers) and the errors read.
//
// Recording keeps every call of a span of frames with its arguments and the bytes it hands over; the
// floor (gl_floor_t) is those frames replayed with the least GL: only the calls that change state,
// written bytes into storage that exists (no allocation, no wait), no error read or check, and the
// objects the frames made first (programs compiled, targets' storage) made before it plays. It calls
// the driver directly, not through here.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace gl_calls {

enum class mode {
    pass,  // forwarded, nothing kept: for timing
    track, // the model of the context's state kept, the calls counted
    record // tracked, and the calls kept by frame
};

// Sets what the calls do from now on. The model starts afresh with track_new_context: every binding
// of a context just made is 0 and nothing else is known, so the first setting of a piece of state is
// a change. Tracking must start with the context it tracks.
void set_mode(mode m);
void track_new_context();

struct counts_t {
    uint64_t calls = 0;
    uint64_t state_calls = 0;         // calls that set a piece of state (bindings included)
    uint64_t redundant = 0;           // of those, the ones that set what GL held already
    uint64_t buffer_allocations = 0;  // glBufferData: a buffer's storage made anew
    uint64_t storage_allocations = 0; // textures' and renderbuffers' storage made anew
    uint64_t objects_made = 0;        // glGen* and glCreate*
    uint64_t error_reads = 0;         // glGetError
    uint64_t upload_bytes = 0;        // bytes handed to buffers and textures
    uint64_t draws = 0;
};
// Since tracking started.
const counts_t& counts();
// The redundant calls since tracking started, by the function called.
std::vector<std::pair<std::string, uint64_t>> redundant_by_function();
// "redundant: glFoo 0.5, ..." a frame, from `before` (redundant_by_function() then) to now over
// `frames` frames; empty when there were none.
std::string redundant_since(const std::vector<std::pair<std::string, uint64_t>>& before, int frames);
counts_t operator-(const counts_t& a, const counts_t& b);

// Recording: calls from here on are kept in frames; next_frame closes one.
void start_recording();
void next_frame();
// The frames recorded (the last one closed); recording stops.
size_t stop_recording();

// The recorded frames replayed with the least GL, on the context they were recorded on, its objects
// still alive. Null with the reason when the frames cannot be replayed so (they make or delete
// objects, or do what the floor does not know).
class gl_floor_t {
public:
    static std::unique_ptr<gl_floor_t> from_recording(std::string& why);
    ~gl_floor_t();
    size_t frames() const;
    void play(size_t frame) const;
    // A frame's calls on average, and its state changes.
    double calls_per_frame() const;
    double state_calls_per_frame() const;
    uint64_t draws() const;
    // The recorded calls that made objects (a program first used, a target first drawn): the floor
    // has them made before it plays.
    uint64_t making_calls() const;

    struct impl_t;

private:
    explicit gl_floor_t(std::unique_ptr<impl_t> impl);
    std::unique_ptr<impl_t> impl_;
};

} // namespace gl_calls
