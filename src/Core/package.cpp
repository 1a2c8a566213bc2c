#include "Core/package.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Core/binary_stream.h"
#include "Core/content_damage.h"
#include "Core/job_system.h"
#include "Core/memfile.h"
#include "Core/package_entry.h"
#include "Core/process_flags.h"
#include "Core/timer.h"
#include "Platform/System/clock.h"
#include "Platform/System/files.h"

std::atomic<int32_t> package_progress_percent{0};

package_ring_t package_rings[2];

namespace {

constexpr uint32_t header_size = package_entry_header_size;
static_assert(sizeof(package_entry_header_t) == package_entry_header_size);
// Decoded entries keep three spare bytes after their data.
constexpr uint32_t spare_bytes = 3;

// The ring buffers are mapped once, at the first load, and kept for the process: a load allocates
// nothing per entry. Fresh anonymous pages read as zero and take no memory until written, so a
// program that never loads a package pays nothing and a small package touches only what it writes.
struct ring_buffer_t {
    uint8_t* bytes = nullptr;
    int32_t size;     // the largest capacity
    int32_t capacity; // what the next load uses

    // Resets the ring over this buffer; false when the memory cannot be had.
    bool reset(package_ring_t& ring) {
        bool fresh = false;
        if (!bytes) {
            void* p = mmap(nullptr, size_t(size), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (p == MAP_FAILED)
                return false;
            bytes = static_cast<uint8_t*>(p);
            fresh = true;
        }
        ring.reset(bytes, capacity, fresh);
        return true;
    }
};
ring_buffer_t read_ring_buffer{nullptr, package_read_ring_size, package_read_ring_size};
ring_buffer_t decode_ring_buffer{nullptr, package_decode_ring_size, package_decode_ring_size};

// Set while a package_load runs.
std::atomic<bool> package_loading{false};

// What the jobs of a load found wrong. Each job writes its part before its end marker, and the main
// thread reads them once it has taken the last end marker, so the rings order the writes before the
// reads.
struct load_findings_t {
    std::string stop;            // why the reader stopped before the end of the file
    bool stop_reached_the_decoder = false; // the entry it stopped at went on, to be refused there
    uint64_t decode_failures = 0;
    uint64_t first_failure_offset = 0;
    package_entry_header_t first_failure;
};
load_findings_t findings;

void end_stream(package_ring_t& ring) {
    ring.reserve(0);
    ring.commit(0);
}

const package_loader_t* find_loader(uint32_t extension) {
    for (const package_loader_t& row : package_loaders)
        if (row.extension.value == extension)
            return &row;
    return nullptr;
}

void dispatch(const uint8_t* payload, uint32_t level) {
    package_entry_header_t entry;
    std::memcpy(&entry, payload, header_size);
    const package_loader_t* row = find_loader(entry.extension_hash);
    if (!row || !row->load)
        return;
    binary_stream_t stream;
    stream.open_memory(payload + header_size, entry.raw_size, false);
    stringhash name(row->by_second_hash ? entry.second_hash : entry.name_hash);
    row->load(name, stream, level);
}

// Tells what the load found wrong, once for the package: the first damage (a block that does not
// decode comes before where the reader stopped), how many more, and what was loaded.
void report_findings(const char* name, uint64_t entries) {
    const load_findings_t& f = findings;
    const uint64_t failures = f.decode_failures - (f.stop_reached_the_decoder ? 1 : 0);
    if (f.stop.empty() && failures == 0)
        return;
    std::string what;
    const uint64_t more = failures + (f.stop.empty() ? 0 : 1) - 1;
    if (failures) {
        what = package_entry_plausible(f.first_failure)
                   ? package_entry_decode_damage(f.first_failure_offset, f.first_failure)
                   : package_entry_damage(f.first_failure_offset, UINT64_MAX, f.first_failure);
    } else {
        what = f.stop;
    }
    if (more)
        what += "; " + std::to_string(more) + (more == 1 ? " more damaged entry" : " more damaged entries");
    report_content_damage(name, what + content_loaded_words(size_t(entries - f.decode_failures)));
}

} // namespace

// Constant-initialised, so the registrations of other files, which run during dynamic
// initialisation in any order, always find the rows in place.
constinit package_loader_t package_loaders[package_loader_count] = {
    {name_hash("dds"), false, nullptr}, {name_hash("sph"), false, nullptr}, {name_hash("hlsl"), true, nullptr},
    {name_hash("rsb"), true, nullptr},  {name_hash("ssb"), true, nullptr},  {name_hash("mtl"), true, nullptr},
    {name_hash("mp3"), false, nullptr}, {name_hash("dat"), false, nullptr}, {name_hash("ttf"), false, nullptr},
};

package_loader_registration_t::package_loader_registration_t(stringhash extension, package_load_t load) {
    for (package_loader_t& row : package_loaders)
        if (row.extension == extension)
            row.load = load;
}

void package_set_ring_capacities(int32_t read_ring, int32_t decode_ring) {
    read_ring_buffer.capacity = std::clamp(read_ring, 16, package_read_ring_size);
    decode_ring_buffer.capacity = std::clamp(decode_ring, 16, package_decode_ring_size);
}

void package_read_job(uintptr_t stream_address, uintptr_t) {
    auto& stream = *reinterpret_cast<binary_stream_t*>(stream_address);
    package_ring_t& out = package_rings[0];
    const uint64_t size = stream.size();
    while (stream.position() != size && !quit_requested.load()) {
        // A short header, a block running past the end or an entry that either ring can never
        // hold ends the package here; the entries before it still load.
        const uint64_t at = stream.position();
        package_entry_header_t entry;
        if (stream.remaining() < header_size || stream.read(&entry, header_size, 2) != header_size) {
            findings.stop = package_entry_damage(at, size - at < header_size ? size - at : 0, entry);
            break;
        }
        if (entry.stored_size > stream.remaining()) {
            findings.stop = package_entry_damage(at, size - at, entry);
            break;
        }
        if (!out.can_place(uint64_t(entry.stored_size) + header_size) ||
            !package_rings[1].can_place(uint64_t(entry.raw_size) + header_size + spare_bytes)) {
            findings.stop = package_entry_damage(at, size - at, entry);
            if (findings.stop.empty()) {
                char text[128];
                std::snprintf(text, sizeof text,
                              "entry at byte offset %llu: too large for the loading buffers (stored size %u, raw "
                              "size %u)",
                              (unsigned long long)at, entry.stored_size, entry.raw_size);
                findings.stop = text;
            }
            break;
        }
        const uint32_t n = entry.stored_size + header_size;
        uint8_t* payload = out.reserve(n);
        std::memcpy(payload, &entry, header_size);
        const uint32_t got = stream.read(payload + header_size, entry.stored_size, 0);
        if (got != entry.stored_size)
            std::memset(payload + header_size + got, 0, entry.stored_size - got);
        out.commit(n);
        package_progress_percent.store(int32_t(uint64_t(stream.position()) * 100 / size));
        if (got != entry.stored_size) {
            // The file ended early: the decoder rejects this block.
            findings.stop = package_entry_damage(at, header_size + got, entry);
            findings.stop_reached_the_decoder = true;
            break;
        }
    }
    end_stream(out);
}

void package_decode_job(uintptr_t, uintptr_t) {
    package_ring_t& in = package_rings[0];
    package_ring_t& out = package_rings[1];
    uint64_t at = 0; // the entry's byte in the file: the reader passes every entry, in order
    for (;;) {
        uint32_t size = 0;
        const uint8_t* record = in.pop(size);
        if (size == 0)
            break;
        package_entry_header_t entry;
        std::memcpy(&entry, record, header_size);
        const uint32_t n = entry.raw_size + header_size + spare_bytes;
        if (uint8_t* payload = out.reserve(n)) {
            // No loader takes an entry that did not decode to exactly its size.
            if (!package_decode_block(record + header_size, entry.stored_size, payload + header_size, entry.raw_size)) {
                if (findings.decode_failures++ == 0) {
                    findings.first_failure_offset = at;
                    findings.first_failure = entry;
                }
                entry.extension_hash = 0;
            }
            std::memcpy(payload, &entry, header_size);
            std::memset(payload + header_size + entry.raw_size, 0, spare_bytes);
            out.commit(n);
        }
        at += header_size + uint64_t(entry.stored_size);
        in.release(size);
    }
    end_stream(out);
}

void package_release_ring_pages() {
    if (package_loading.load())
        return;
    for (int i = 0; i < 2; ++i) {
        ring_buffer_t& b = i == 0 ? read_ring_buffer : decode_ring_buffer;
        if (!b.bytes)
            continue;
        // Private anonymous pages read as zero again once given back: the next reset has nothing to clear.
        madvise(b.bytes, size_t(b.size), MADV_DONTNEED);
        package_rings[i].written_end = 0;
    }
}

size_t package_ring_resident_pages() {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    size_t resident = 0;
    std::vector<unsigned char> pages;
    for (const ring_buffer_t* b : {&read_ring_buffer, &decode_ring_buffer}) {
        if (!b->bytes)
            continue;
        pages.assign((size_t(b->size) + page - 1) / page, 0);
        if (mincore(b->bytes, size_t(b->size), pages.data()) != 0)
            continue;
        for (unsigned char p : pages)
            resident += p & 1u;
    }
    return resident;
}

namespace {
std::atomic<uint32_t> entries_per_callback{0};
} // namespace

void package_pace_callbacks_by_entries(uint32_t entries) { entries_per_callback.store(entries); }

void package_load(const char* name, uint32_t level, package_callback_t callback, void* callback_argument,
                  float callback_interval) {
    if (quit_requested.load())
        return;
    // Without workers nobody would read or decode: load nothing rather than wait.
    if (!job_system_running() || !name)
        return;
    // One load at a time: the rings are reset at the start of a load, so a loader or the loading
    // screen's callback that asks for a package must not reach the reset under the running jobs.
    if (package_loading.exchange(true))
        return;
    struct end_of_load_t {
        ~end_of_load_t() { package_loading.store(false); }
    } end_of_load;
    if (std::find(loaded_package_names.begin(), loaded_package_names.end(), name) != loaded_package_names.end())
        return;
    if (level == 0)
        loaded_package_names.emplace_back(name);

    binary_stream_t stream;
    if (!stream.open(name, "rb", false)) {
        // A missing package loads nothing, silently; one that is there but does not open is told.
        if (platform::file_exists(name))
            report_content_damage(name, content_unreadable_reason(name) + content_loaded_words(0));
        return;
    }
    if (stream.size() == 0) {
        report_content_damage(name, "the file is empty" + content_loaded_words(0));
        return;
    }
    findings = {};

    if (!read_ring_buffer.reset(package_rings[0]) || !decode_ring_buffer.reset(package_rings[1]))
        return;
    const uint32_t group = job_group_slot("package");
    job_submit({package_read_job, group, reinterpret_cast<uintptr_t>(&stream), 0}, 0);
    job_submit({package_decode_job, group, 0, 0}, 0);

    stopwatch_t stopwatch;
    stopwatch.reset();
    int64_t last_size = -1;
    uint64_t entries = 0;
    const uint32_t paced = entries_per_callback.load();
    while (last_size != 0) {
        package_ring_t& ring = package_rings[1];
        uint32_t size = 0;
        if (const uint8_t* payload = ring.try_pop(size)) {
            last_size = size;
            entries += size != 0;
            if (size != 0)
                dispatch(payload, level);
            ring.release(size);
            if (paced != 0) {
                if (callback && size != 0 && entries % paced == 0)
                    callback(callback_argument);
                continue;
            }
        }
        if (paced != 0) {
            platform::sleep_ms(1);
            continue;
        }
        if (callback && stopwatch.elapsed_seconds_f() > callback_interval) {
            callback(callback_argument);
            stopwatch.reset();
        } else {
            platform::sleep_ms(1);
        }
    }
    stream.close();
    report_findings(name, entries);
}
