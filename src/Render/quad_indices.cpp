/*
 * Owns the one index buffer behind the quad functions, filled at creation and handed out by plain
 * pointer.
 */
#include "Render/quad_indices.h"

#include "Render/indexbuffer.h"

namespace qorrender {
namespace {
indexbuffer_t* quads = nullptr;
}

void create_quad_indices() {
    destroy_quad_indices();
    quads = new indexbuffer_t(quad_index_count);
    if (uint16_t* index = quads->lock()) {
        for (uint32_t q = 0; q < quad_index_quads; ++q) {
            // The last quad, 16383, starts at 65532 and ends at 65535, the highest value a
            // uint16_t holds, so quad_index_quads cannot grow.
            const uint16_t v = uint16_t(q * 4);
            *index++ = v;
            *index++ = uint16_t(v + 1);
            *index++ = uint16_t(v + 2);
            *index++ = v;
            *index++ = uint16_t(v + 2);
            *index++ = uint16_t(v + 3);
        }
        quads->unlock();
    }
}

void destroy_quad_indices() {
    delete quads;
    quads = nullptr;
}

indexbuffer_t* quad_indexbuffer() { return quads; }

} // namespace qorrender
