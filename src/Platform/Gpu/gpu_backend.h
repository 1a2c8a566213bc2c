#pragma once
// What carries out the calls the graphics device accepts, as a driver does behind a debug runtime.
// The device stays the part that validates, tracks and counts; a backend is told only what the
// device accepted, and reads the device's tracked state and the objects' contents when it needs
// them (at a draw, a clear, a copy or a present), so the device's results, counters and reports are
// the same with or without one. None is installed in a headless run: nothing is drawn.
//
// A device takes the backend installed when it is made. Objects keep the backend's record of them
// (backend_data) and hand it back when they go.
#include <cstdint>

namespace platform {

class gpu_device_t;
class gpu_object_t;
class gpu_shader_t;
class gpu_surface_t;
struct window_t;
struct rect_t;
struct gpu_caps_t;

struct gpu_draw_t {
    bool indexed = false;
    uint32_t primitive_type = 0;
    int32_t base_vertex = 0;
    uint32_t min_vertex_index = 0, num_vertices = 0;
    uint32_t start = 0; // start vertex, or start index when indexed
    uint32_t primitive_count = 0;
};

class gpu_backend_t {
public:
    virtual ~gpu_backend_t() = default;

    // An object whose backend_data is set is going; the backend drops its record.
    virtual void object_gone(gpu_object_t& object) = 0;
    virtual void draw(gpu_device_t& device, const gpu_draw_t& draw) = 0;
    // rects null with count 0: the whole viewport, as the device clears.
    virtual void clear(gpu_device_t& device, uint32_t count, const rect_t* rects, uint32_t flags, uint32_t color,
                       float z, uint32_t stencil) = 0;
    virtual void color_fill(gpu_device_t& device, gpu_surface_t& surface, const rect_t& rect, uint32_t color) = 0;
    virtual void stretch_rect(gpu_device_t& device, gpu_surface_t& source, const rect_t& source_rect,
                              gpu_surface_t& dest, const rect_t& dest_rect, uint32_t filter) = 0;
    // A frame reached the window (the device counted it). source and dest: the rectangles of a copy
    // swap (the back buffer's, the window's), else null.
    virtual void present(gpu_device_t& device, window_t* window, const rect_t* source, const rect_t* dest) = 0;
    // The pair will be drawn with: whatever the backend makes for a pair at its first draw it makes
    // now, so that the draw pays nothing for it.
    virtual void prepare_shaders(gpu_device_t& device, gpu_shader_t& vertex, gpu_shader_t& pixel) = 0;

    // What the backend carries out of what the adapter offers, asked whenever the adapter answers, so
    // that nothing is offered that would be drawn otherwise: the multisample types it draws exactly for
    // a format (bit i for type i), the capabilities it carries out (it clears the others), and whether
    // it makes the smaller levels of a texture of the format (AUTOGENMIPMAP).
    virtual uint32_t multisample_types(uint32_t format) const = 0;
    virtual void limit_caps(gpu_caps_t& caps) const = 0;
    virtual bool generates_mipmaps(uint32_t format) const = 0;
};

// The backend devices made from now on use; null (headless) unless a backend was started. Replacing
// it takes it from the devices that use it.
gpu_backend_t* gpu_backend();
void set_gpu_backend(gpu_backend_t* backend);

} // namespace platform
