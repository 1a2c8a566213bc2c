// Document reading (text JSON and .bson) in MB/s beside RapidJSON's DOM parse of the same text, and
// opening a 1 MB in-memory file entry beside plain LZ4 decoding of the same block. Ratios print last.
#include <benchmark/benchmark.h>
#include <lz4.h>
#include <rapidjson/document.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "Core/memfile.h"
#include "Core/package_entry.h"
#include "Json/bson_writer.h"
#include "Json/json_bson.h"
#include "Json/json_text.h"

namespace {

// About 10 MB of scene-like text that both readers take: entities with names, vectors, numbers, flags.
const std::string& document_text() {
    // Built once, on the first call, and returned by reference, so the three document benchmarks
    // work from the same bytes and fetch them before their timed loops.
    static const std::string text = [] {
        std::string t = "{\"scene_t\": {\"name\": \"generated\", \"child\": [\n";
        char line[512];
        // The size is tested before each record, so the text passes 10,000,000 bytes by less than
        // one record.
        for (int i = 0; t.size() < 10'000'000; ++i) {
            // The remainders vary the fields with i: i = 7 gives enemy class 7, x 7.25, z -0.125
            // and speed 7.75e-1, which is 0.775.
            std::snprintf(line, sizeof line,
                          "{\"class\": \"kdr_enemy_%d\", \"name\": \"enemy_%06d\", \"pos\": [%d.25, %d.5, -%d.125], "
                          "\"hp\": %d, \"speed\": %d.75e-1, \"active\": %s, \"texture\": \"textures/enemy_%d.dds\", "
                          "\"path\": {\"keys\": [{\"time\": 0.5, \"pos\": [1, 2, 3]}, {\"time\": 1.5, \"pos\": [4, 5, 6]}], "
                          "\"closed\": false}, \"note\": null},\n",
                          i % 37, i, i % 100, i % 13, i % 7, 100 + i % 900, i % 50, i % 3 ? "true" : "false", i % 64);
            t += line;
        }
        // Every record ends in a comma, so an empty object closes the array; strict JSON has no
        // trailing comma.
        t += "{}]}}";
        return t;
    }();
    return text;
}

const std::vector<uint8_t>& document_bson() {
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> b;
        // The parsed document is a temporary that lives until the end of this statement, long
        // enough for the writer to walk it.
        json_write_bson(*json_parse_text(document_text()), b);
        return b;
    }();
    return bytes;
}

void BM_TextJson(benchmark::State& state) {
    const std::string& text = document_text();
    for (auto _ : state) {
        // The document is released at the end of the loop body, so freeing it is timed too, as it
        // is for RapidJSON.
        auto doc = json_parse_text(text);
        benchmark::DoNotOptimize(doc.get());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_TextJson)->Unit(benchmark::kMillisecond);

void BM_Bson(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = document_bson();
    for (auto _ : state) {
        auto doc = json_read_bson(bytes.data(), bytes.size());
        benchmark::DoNotOptimize(doc.get());
    }
    // The rate counts .bson bytes, not text bytes, so MB/s here has another base than in
    // BM_TextJson; the closing ratios compare time per pass instead.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_Bson)->Unit(benchmark::kMillisecond);

void BM_RapidJsonDom(benchmark::State& state) {
    const std::string& text = document_text();
    for (auto _ : state) {
        rapidjson::Document doc;
        doc.Parse(text.c_str(), text.size());
        benchmark::DoNotOptimize(doc.HasParseError());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_RapidJsonDom)->Unit(benchmark::kMillisecond);

// A 1 MB entry of text-like content, compressible as real content is.
struct entry_fixture_t {
    std::vector<uint8_t> raw;
    std::vector<uint8_t> package;
    entry_fixture_t() {
        const std::string& text = document_text();
        // The first 1,048,576 bytes, which may end in the middle of a record; the entry is only
        // ever handled as bytes.
        raw.assign(text.begin(), text.begin() + (1 << 20));
        package_entry_write(package, "bench/entry.json", raw.data(), raw.size());
        // Emptying the table first makes the new row the front one, which BM_Lz4DecompressSafe1MB
        // reads directly.
        memfile_clear();
        memfile_table.push_back({});
        memfile_entry_t& row = memfile_table.back();
        const uint8_t* p = package.data();
        // The header is five little-endian 32-bit words, put together bytewise so that host byte
        // order doesn't matter: bytes 1, 2, 0, 0 give 513. The last word is the length of the
        // block after the header.
        uint32_t w[5];
        for (int i = 0; i < 5; ++i)
            w[i] = uint32_t(p[4 * i]) | uint32_t(p[4 * i + 1]) << 8 | uint32_t(p[4 * i + 2]) << 16 | uint32_t(p[4 * i + 3]) << 24;
        row.header = {w[0], w[1], w[2], w[3], w[4]};
        // The three bytes past the block stay zero, since make_unique value-initialises the array
        // and the copy below fills only w[4] bytes.
        row.block = std::make_unique<uint8_t[]>(w[4] + 3);
        std::copy(p + package_entry_header_size, p + package_entry_header_size + w[4], row.block.get());
    }
};
const entry_fixture_t& entry() {
    // Building the fixture also fills the global memfile_table, so a benchmark must call entry()
    // before it touches the table, even when a filter runs it alone.
    static const entry_fixture_t e;
    return e;
}

void BM_MemfileFind1MB(benchmark::State& state) {
    const entry_fixture_t& e = entry();
    for (auto _ : state) {
        // The buffer starts empty and is released in each iteration, whereas the LZ4 benchmark
        // reuses one output vector; the ratio includes that difference.
        std::unique_ptr<uint8_t[]> buffer;
        uint32_t size = 0;
        memfile_find("bench/entry", "json", &buffer, &size);
        benchmark::DoNotOptimize(buffer.get());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(e.raw.size()));
}
BENCHMARK(BM_MemfileFind1MB);

void BM_Lz4DecompressSafe1MB(benchmark::State& state) {
    const entry_fixture_t& e = entry();
    const memfile_entry_t& row = memfile_table.front();
    std::vector<char> out(e.raw.size());
    for (auto _ : state) {
        int n = LZ4_decompress_safe(reinterpret_cast<const char*>(row.block.get()), out.data(),
                                    int(row.header.stored_size), int(out.size()));
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(e.raw.size()));
}
BENCHMARK(BM_Lz4DecompressSafe1MB);

// Keeps each benchmark's real time per iteration for the ratios.
class ratio_reporter_t : public benchmark::ConsoleReporter {
public:
    // Aggregate rows such as mean or median are passed over, and with repetitions the last run of
    // a name replaces the earlier ones. The base class still prints the usual table.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration)
                seconds[r.benchmark_name()] = r.real_accumulated_time / double(r.iterations);
        ConsoleReporter::ReportRuns(runs);
    }
    // Prints the time of a over the time of b: 30 ms against 20 ms gives 1.50x. If a filter left
    // either one out, nothing is printed.
    void ratio(const char* what, const char* a, const char* b) const {
        auto x = seconds.find(a), y = seconds.find(b);
        if (x != seconds.end() && y != seconds.end())
            std::printf("%-48s %.2fx\n", what, x->second / y->second);
    }
    std::map<std::string, double> seconds;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    ratio_reporter_t reporter;
    // The reporter collects its times during this call, so the ratios can only follow it.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\ntime ratios (lower is faster for the first):\n");
    // The names must equal the reported ones exactly; adding an argument or UseRealTime to a
    // registration appends a suffix, and its ratio would silently disappear.
    reporter.ratio("text JSON / RapidJSON DOM, same text", "BM_TextJson", "BM_RapidJsonDom");
    reporter.ratio(".bson / RapidJSON DOM, same document", "BM_Bson", "BM_RapidJsonDom");
    reporter.ratio("memfile_find 1 MB / LZ4_decompress_safe", "BM_MemfileFind1MB", "BM_Lz4DecompressSafe1MB");
    benchmark::Shutdown();
    return 0;
}
