// The rasteriser's work pass by pass (gl_work.h).
#include "support/gl_work.h"

// Must come before glcorearb.h, which otherwise declares only pointer types and not the functions
// called directly below.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef GL_FRAGMENT_SHADER_INVOCATIONS_ARB
#define GL_FRAGMENT_SHADER_INVOCATIONS_ARB 0x82F4
#endif

namespace gl_work {
namespace {

// A draw waiting for next_frame to read its queries. The pass is held as an index because the
// frame's vector may move as it grows; a fragments name of 0 means no query was made.
struct measured_draw_t {
    size_t pass = 0;
    bool full_screen = false;
    GLuint fragments = 0, samples = 0; // query objects
};

struct state_t {
    bool on = false, has_fragments = false;
    uint32_t framebuffer = 0;
    int viewport[4] = {}, scissor[4] = {};
    bool scissor_test = false;
    std::vector<pass_t> frame;
    std::vector<measured_draw_t> draws;
    std::vector<GLuint> queries; // made once, used in turn each frame
    size_t next_query = 0;
    // False forces the next operation to begin a pass, which also keeps pass() from calling back()
    // on an empty frame.
    bool pass_open = false;
    // Frames kept: their passes summed where they match the first frame's.
    std::vector<pass_t> sum;
    int frames = 0, left_out = 0;
    const measured_draw_t* open = nullptr;
};

state_t& st() {
    static state_t s;
    return s;
}

// Hands out the next name of the pool, doubling the pool when it runs out: 64 names at first, then
// 128, then 256.
GLuint query() {
    state_t& s = st();
    if (s.next_query == s.queries.size()) {
        const size_t more = std::max<size_t>(64, s.queries.size());
        s.queries.resize(s.queries.size() + more);
        // The vector has already grown, so size minus more is the old size and the names in use
        // stay untouched.
        glGenQueries(GLsizei(more), s.queries.data() + s.queries.size() - more);
    }
    return s.queries[s.next_query++];
}

// The pass the next operation belongs to: a new one when the draw framebuffer changed since the last.
pass_t& pass(int width, int height) {
    state_t& s = st();
    // Only the last pass is compared, so drawing into framebuffers 2, 0, 2 makes three passes. The
    // reference returned holds until the next pass is added.
    if (!s.pass_open || s.frame.back().framebuffer != s.framebuffer) {
        pass_t p;
        p.framebuffer = s.framebuffer;
        p.width = width;
        p.height = height;
        s.frame.push_back(p);
        s.pass_open = true;
    }
    return s.frame.back();
}

bool has_extension(const char* name) {
    GLint n = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &n);
    for (GLint i = 0; i < n; ++i) {
        const auto* e = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, GLuint(i)));
        if (e && std::strcmp(e, name) == 0)
            return true;
    }
    return false;
}

// Sums the counters only; framebuffer, width and height of the target stay as they were.
void add(pass_t& to, const pass_t& p) {
    to.draws += p.draws;
    to.full_screen_draws += p.full_screen_draws;
    to.fragments += p.fragments;
    to.full_screen_fragments += p.full_screen_fragments;
    to.samples += p.samples;
    to.cleared += p.cleared;
    to.copied += p.copied;
}

} // namespace

void start() {
    state_t& s = st();
    s.has_fragments = has_extension("GL_ARB_pipeline_statistics_query");
    s.on = true;
    s.frame.clear();
    s.draws.clear();
    s.sum.clear();
    s.frames = s.left_out = 0;
    s.next_query = 0;
    s.pass_open = false;
    // Bindings made before measuring began were not seen by before(), so the tracked state is
    // seeded from the context.
    GLint fbo = 0, v[4] = {}, sc[4] = {};
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &fbo);
    glGetIntegerv(GL_VIEWPORT, v);
    glGetIntegerv(GL_SCISSOR_BOX, sc);
    s.framebuffer = uint32_t(fbo);
    std::memcpy(s.viewport, v, sizeof v);
    std::memcpy(s.scissor, sc, sizeof sc);
    s.scissor_test = glIsEnabled(GL_SCISSOR_TEST);
}

// The queries belong to the context, which goes after this: the next start makes its own.
void stop() {
    state_t& s = st();
    s.on = false;
    // The summed passes are kept, so report() still answers after a stop.
    if (!s.queries.empty())
        glDeleteQueries(GLsizei(s.queries.size()), s.queries.data());
    s.queries.clear();
}
bool on() { return st().on; }

void before(op o, const uint64_t* a) {
    state_t& s = st();
    switch (o) {
    case op::bind_framebuffer:
        // GL_FRAMEBUFFER binds the draw side too, so only a read-only binding is ignored.
        if (a[0] != GL_READ_FRAMEBUFFER)
            s.framebuffer = uint32_t(a[1]);
        break;
    case op::viewport:
        for (int i = 0; i < 4; ++i)
            s.viewport[i] = int(int64_t(a[i]));
        break;
    case op::scissor:
        for (int i = 0; i < 4; ++i)
            s.scissor[i] = int(int64_t(a[i]));
        break;
    case op::enable:
    case op::disable:
        if (a[0] == GL_SCISSOR_TEST)
            s.scissor_test = o == op::enable;
        break;
    case op::clear: {
        // With the scissor test on, the box's size is counted, otherwise the viewport's: 1280x720
        // adds 921,600 pixels.
        const int* r = s.scissor_test ? s.scissor : s.viewport;
        pass(r[2], r[3]).cleared += double(r[2]) * double(r[3]);
        break;
    }
    case op::blit: {
        // Arguments 4 to 7 are the destination's corners. A mirrored copy gives them in reverse,
        // so 640 to 0 still counts as 640 wide.
        const double w = std::abs(double(int64_t(a[6])) - double(int64_t(a[4])));
        const double h = std::abs(double(int64_t(a[7])) - double(int64_t(a[5])));
        pass(int(w), int(h)).copied += w * h;
        break;
    }
    case op::draw_arrays:
    case op::draw_elements: {
        pass_t& p = pass(s.viewport[2], s.viewport[3]);
        measured_draw_t d;
        // Taken after pass(), which may have just added the pass this draw belongs to.
        d.pass = s.frame.size() - 1;
        // Judged by the call alone: mode GL_TRIANGLES and a count of 3, whatever area the triangle
        // covers.
        d.full_screen = o == op::draw_arrays && a[0] == GL_TRIANGLES && a[2] == 3;
        p.draws += 1;
        p.full_screen_draws += d.full_screen;
        // Both queries stay open across the driver's draw until after() ends them. GL allows one
        // active query per target, so each draw needs its after() before the next begins.
        if (s.has_fragments) {
            d.fragments = query();
            glBeginQuery(GL_FRAGMENT_SHADER_INVOCATIONS_ARB, d.fragments);
        }
        d.samples = query();
        glBeginQuery(GL_SAMPLES_PASSED, d.samples);
        s.draws.push_back(d);
        break;
    }
    }
}

void after(op o) {
    if (o != op::draw_arrays && o != op::draw_elements)
        return;
    if (st().has_fragments)
        glEndQuery(GL_FRAGMENT_SHADER_INVOCATIONS_ARB);
    glEndQuery(GL_SAMPLES_PASSED);
}

void next_frame() {
    state_t& s = st();
    if (!s.on)
        return;
    // Asking for GL_QUERY_RESULT waits until the GPU has finished the draw, so this loop can
    // stall; it runs between frames, outside any open query.
    for (const measured_draw_t& d : s.draws) {
        GLuint64 fragments = 0, samples = 0;
        if (d.fragments)
            glGetQueryObjectui64v(d.fragments, GL_QUERY_RESULT, &fragments);
        glGetQueryObjectui64v(d.samples, GL_QUERY_RESULT, &samples);
        pass_t& p = s.frame[d.pass];
        p.fragments += double(fragments);
        p.full_screen_fragments += d.full_screen ? double(fragments) : 0.0;
        p.samples += double(samples);
    }
    // The first frame is accepted as it is and sets the pattern. If it had framebuffers 2, 0, a
    // later 2, 0, 2 fails on the count and 2, 3 on the second pass; sizes are not compared.
    bool same = s.frames == 0 || s.frame.size() == s.sum.size();
    for (size_t i = 0; same && s.frames > 0 && i < s.frame.size(); ++i)
        same = s.frame[i].framebuffer == s.sum[i].framebuffer;
    if (!same) {
        ++s.left_out;
    } else if (s.frames++ == 0) {
        // The copy also fixes the framebuffer and size reported for each pass.
        s.sum = s.frame;
    } else {
        for (size_t i = 0; i < s.frame.size(); ++i)
            add(s.sum[i], s.frame[i]);
    }
    // The query names are reused from the start, which is only right once their results have been
    // read above. Framebuffer, viewport and scissor carry over, as they do in GL.
    s.frame.clear();
    s.draws.clear();
    s.next_query = 0;
    s.pass_open = false;
}

// Works on a copy, so it can be called repeatedly while measuring goes on; a frame not yet closed
// by next_frame is not in it.
report_t report() {
    const state_t& s = st();
    report_t r;
    r.frames = s.frames;
    r.frames_left_out = s.left_out;
    r.has_fragments = s.has_fragments;
    r.passes = s.sum;
    for (pass_t& p : r.passes) {
        // Twelve draws summed over 4 frames give 3 a frame; the floor of 1 avoids dividing by zero
        // when no frame was kept.
        const double n = std::max(1, s.frames);
        p.draws /= n;
        p.full_screen_draws /= n;
        p.fragments /= n;
        p.full_screen_fragments /= n;
        p.samples /= n;
        p.cleared /= n;
        p.copied /= n;
    }
    return r;
}

// Framebuffer and size stay 0 in the result, so the table's last row shows 0 and 0x0.
pass_t report_t::total() const {
    pass_t t;
    for (const pass_t& p : passes)
        add(t, p);
    return t;
}

std::string report_t::table() const {
    std::string out;
    char line[256];
    std::snprintf(line, sizeof line,
                  "pass framebuffer      size  draws (full-screen)  fragments (full-screen)    samples    cleared     "
                  "copied   [a frame, %d frames%s]\n",
                  frames, frames_left_out ? ", some left out" : "");
    out += line;
    const auto row = [&](const char* name, const pass_t& p) {
        // The buffer is shared with the heading and overwritten by each row, so it is appended to
        // the text at once.
        std::snprintf(line, sizeof line, "%4s %11u %4dx%-4d %6.1f (%5.1f)    %10.0f (%10.0f) %10.0f %10.0f %10.0f\n",
                      name, p.framebuffer, p.width, p.height, p.draws, p.full_screen_draws, p.fragments,
                      p.full_screen_fragments, p.samples, p.cleared, p.copied);
        out += line;
    };
    for (size_t i = 0; i < passes.size(); ++i)
        row(std::to_string(i + 1).c_str(), passes[i]);
    row("all", total());
    if (!has_fragments)
        out += "(the context counts no pixel shader invocations: fragments are 0)\n";
    return out;
}

} // namespace gl_work
