// A package through package_load with small rings, so that records wrap and the rings fill. The
// package is opened through the in-memory file table. Every entry that reaches a loader is checked
// against a plain walk of the same bytes: a record that a ring loses, reorders or corrupts is a
// finding, as is any crash or hang of the three threads.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>
#include <memory>
#include <thread>
#include <vector>

#include "Core/binary_stream.h"
#include "Core/content_damage.h"
#include "Core/job_system.h"
#include "Core/memfile.h"
#include "Core/package.h"
#include "Core/package_entry.h"
#include "Core/process_flags.h"
#include "Platform/System/clock.h"
#include "fuzz_target.h"

namespace {

constexpr int32_t fuzz_read_ring_size = 512;
constexpr int32_t fuzz_decode_ring_size = 2048;
constexpr const char* package_path = "fuzz/package.bin";

// The dispatch loop sleeps 1 ms per poll; here a sleep only gives the processor away, so an input
// costs what its work costs.
class yielding_clock final : public platform::clock_source {
public:
    int64_t now() override { return ticks_.load(); }
    void sleep_ms(uint32_t ms) override {
        ticks_.fetch_add(int64_t(ms) * (platform::ticks_per_second / 1000));
        std::this_thread::yield();
    }
    void yield() override { std::this_thread::yield(); }

private:
    std::atomic<int64_t> ticks_{0};
};

struct taken_t {
    uint32_t name;
    std::vector<uint8_t> bytes;
    bool operator==(const taken_t&) const = default;
};
std::vector<taken_t> taken;

void take(stringhash& name, binary_stream_t& stream, uint32_t) {
    taken_t t{name.value, std::vector<uint8_t>(stream.size())};
    if (stream.read(t.bytes.data(), stream.size()) != stream.size())
        __builtin_trap();
    taken.push_back(std::move(t));
}

// Set up once for the whole run: every loader records, the job system runs, the rings are small.
struct process_t {
    yielding_clock clock;
    process_t() {
        for (package_loader_t& row : package_loaders)
            row.load = take;
        platform::set_clock(&clock);
        package_set_ring_capacities(fuzz_read_ring_size, fuzz_decode_ring_size);
        job_system_start();
    }
    ~process_t() {
        job_system_shutdown();
        platform::set_clock(nullptr);
    }
};

bool fits(int32_t ring, uint64_t payload) { return payload + 16 <= uint64_t(ring); }

// What a package_load of these bytes hands to its loaders, read one entry after another.
std::vector<taken_t> expected(const uint8_t* data, size_t size) {
    std::vector<taken_t> out;
    size_t at = 0;
    while (size - at >= package_entry_header_size) {
        package_entry_header_t h;
        std::memcpy(&h, data + at, sizeof h);
        at += package_entry_header_size;
        if (h.stored_size > size - at || !fits(fuzz_read_ring_size, uint64_t(h.stored_size) + 20) ||
            !fits(fuzz_decode_ring_size, uint64_t(h.raw_size) + 23))
            break;
        const uint8_t* block = data + at;
        at += h.stored_size;
        const auto row = std::find_if(std::begin(package_loaders), std::end(package_loaders),
                                      [&](const package_loader_t& r) { return r.extension.value == h.extension_hash; });
        std::vector<uint8_t> bytes(h.raw_size);
        if (row == std::end(package_loaders) ||
            !package_decode_block(block, h.stored_size, bytes.data(), h.raw_size))
            continue;
        out.push_back({row->by_second_hash ? h.second_hash : h.name_hash, std::move(bytes)});
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static process_t process;
    if (size > 1 << 20)
        return 0;

    // The bytes become the one row of the in-memory file table, where the open finds them.
    std::vector<uint8_t> row_bytes;
    if (!package_entry_write(row_bytes, package_path, data, size))
        return 0;
    memfile_entry_t row;
    std::memcpy(&row.header, row_bytes.data(), sizeof row.header);
    row.block.reset(new uint8_t[row.header.stored_size + 3]());
    std::memcpy(row.block.get(), row_bytes.data() + package_entry_header_size, row.header.stored_size);
    memfile_table.clear();
    memfile_table.push_back(std::move(row));

    taken.clear();
    package_load(package_path, 1, nullptr, nullptr, 0);
    memfile_table.clear();
    if (taken != expected(data, size))
        __builtin_trap();
    // Damage is told once a load, for this package.
    if (content_damages.size() > 1 || (content_damages.size() == 1 && content_damages[0].file != package_path))
        __builtin_trap();
    content_damage_clear();
    return 0;
}
