/*
 * Holds shader source texts in one map by name hash, filled by load_hlsl and handed out as
 * pointers into the stored strings. The include handler hashes the requested name and looks in the
 * same map, so a text has to be loaded before an open can find it, and clear_shader_sources ends
 * the life of the pointers given out.
 */
#include "Render/shader_sources.h"

#include <map>

#include "Core/binary_stream.h"

namespace qor3d {
namespace {

std::map<uint32_t, std::string>& sources() {
    static std::map<uint32_t, std::string> texts;
    return texts;
}

} // namespace

include_handler_t myd3dxinclude;

void load_hlsl(stringhash& name, binary_stream_t& stream) {
    if (sources().count(name.value))
        return;
    std::string text(stream.remaining(), '\0');
    // Cuts the buffer to the count that read returns, so a short read leaves no zero padding.
    text.resize(stream.read(text.data(), uint32_t(text.size())));
    sources().emplace(name.value, std::move(text));
}

const std::string* find_shader_source(stringhash name) {
    auto it = sources().find(name.value);
    return it == sources().end() ? nullptr : &it->second;
}

void clear_shader_sources() { sources().clear(); }

platform::gpu_result include_handler_t::open(uint32_t, const char* file_name, const void*, const void** data,
                                             uint32_t* bytes) {
    const std::string* text = file_name ? find_shader_source(stringhash(file_name)) : nullptr;
    if (data)
        *data = text ? text->data() : nullptr;
    if (bytes)
        *bytes = text ? uint32_t(text->size()) : 0;
    // A name without a source is a failure with no data, so a compiler would stop at the missing include.
    return text ? platform::gpu_ok : platform::gpu_err_fail;
}

platform::gpu_result include_handler_t::close(const void*) { return platform::gpu_ok; }

} // namespace qor3d
