// The saved script module's header check. The engine's own bytecode reader is not fed: it has no
// validator, and saved bytecode is trusted as program content once its header holds.
#include <span>

#include "App/script_bytecode.h"
#include "fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> file(data, size);
    const std::span<const uint8_t> payload = script_bytecode_payload(file);
    if (payload.empty())
        return 0;
    if (payload.data() != data + script_bytecode_header_size || payload.size() != size - script_bytecode_header_size)
        __builtin_trap();
    // What passed the check reads back through the stream the engine would be given.
    script_bytecode_reader_t reader(payload);
    uint8_t chunk[64];
    while (reader.Read(chunk, sizeof chunk) == 0) {
    }
    return 0;
}
