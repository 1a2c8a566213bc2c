#pragma once
// The precompiled shader cache. Nothing compiles shaders here: each variant of a vertex or pixel
// shader is a cache file of compiled code named from the hashes of the profile, the source text and
// the entry point and the variant number ("render/cache/<profile>_<source>_<entry>_<n>_windows.psc",
// lower-case hexadecimal), opened from the in-memory file table first, then the disk. Loading a
// variant reflects its constant table once, mapping its constants and samplers onto the engine-wide
// registers and slots (shader_constants.h), so a draw copies constants by precomputed ranges.
//
// Shader objects live by value in two registries, keyed by "file#entry#variants", until the render
// resources shut down; materials create them on first use and share them.
#include <cstdint>
#include <string>

#include "Render/shader_variant.h"

namespace qor3d {

// ---- variants

// The cache file of one variant, normalised (lower case, forward slashes). A null source or entry
// hashes as 0.
std::string shader_cache_file_name(const char* profile, const char* source, const char* entry, uint32_t variant_number);

// Clears the variant (ranges, bindings, span, code), reads its cache file and maps its constants and
// samplers. Returns the variant's flags (qorrender::shader_flag): 0 when there is no code, which
// includes code whose constant table cannot be read. The shader itself is not touched.
uint32_t shader_variant_load(qorrender::shader_variant_t& variant, const char* profile, const char* source,
                             const char* entry, uint32_t variant_number);
// The variant load with "vs_3_0", then the vertex shader and the input signature. 0, without a shader,
// when there is no code or the device refuses it.
uint32_t vertex_shader_variant_load(qorrender::vertex_shader_variant_t& variant, const char* source, const char* entry,
                                    uint32_t variant_number);
// The variant load with "ps_3_0", then the pixel shader (flags are returned even if the device refuses it).
uint32_t pixel_shader_variant_load(qorrender::pixel_shader_variant_t& variant, const char* source, const char* entry,
                                   uint32_t variant_number);

// ---- shader objects

// The variant count a shader object loads: counts below 1 load one variant, above 64 load 64.
int32_t shader_variant_count_clamped(int32_t variant_count);

// Load variants 0..n-1 and repeat them over the 64 slots (slot j is slot j mod n, sharing code and
// shader). Any variant that ends without a shader empties the whole object: every slot is the cleared
// variant 0 (a vertex variant with input mask 0 and signature -1) and the flags are 0. A pixel shader
// without a source text is emptied the same way.
void vertex_shader_load(qorrender::vertex_shader_t& shader, const char* source, const char* entry,
                        int32_t variant_count);
void pixel_shader_load(qorrender::pixel_shader_t& shader, const char* source, const char* entry, int32_t variant_count);

// ---- input signatures

// The index of the mask among the distinct input masks seen in this process, added when new. The list
// only grows: declarations are cached by the id's low byte.
int32_t input_signature_id(uint64_t input_mask);
// Distinct masks seen so far.
uint32_t input_signature_count();

// ---- registries

// "file#entry#variants", the variant count as written (not clamped).
std::string shader_registry_key(const char* file, const char* entry, int32_t variant_count);

// The shader object under the key, or null.
qorrender::vertex_shader_t* find_vertex_shader(const std::string& key);
qorrender::pixel_shader_t* find_pixel_shader(const std::string& key);
// The shader object under the key; a new, empty one when there was none (`created` then says so, and
// the caller loads it). The object stays at its address until the registries are cleared.
qorrender::vertex_shader_t& vertex_shader_entry(const std::string& key, bool* created = nullptr);
qorrender::pixel_shader_t& pixel_shader_entry(const std::string& key, bool* created = nullptr);
// Shader objects in both registries whose code samples the global sampler slot, the two given (a
// material pass's) left out: what reads a texture bound there.
uint32_t shaders_sampling(uint32_t slot, const qorrender::vertex_shader_t* except_vertex = nullptr,
                          const qorrender::pixel_shader_t* except_pixel = nullptr);
// Shader objects in each registry.
uint32_t vertex_shader_registry_size();
uint32_t pixel_shader_registry_size();

// Empties both registries, releasing every code buffer and shader. The state cache is reset first,
// since it may point at a variant of an object being destroyed.
void clear_shader_registries();

} // namespace qor3d
