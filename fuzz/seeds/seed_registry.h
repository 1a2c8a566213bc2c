#pragma once
// Seed corpora are made by code, with the project's own writers, so no binary corpus is kept in the tree.
// A seed file registers one maker per fuzz target: KD_FUZZ_SEEDS(target) { sink.add("name", bytes); }
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class seed_sink_t {
public:
    void add(std::string name, std::vector<uint8_t> bytes) { seeds.push_back({std::move(name), std::move(bytes)}); }
    void add(std::string name, std::string_view bytes) { add(std::move(name), std::vector<uint8_t>(bytes.begin(), bytes.end())); }

    struct seed_t {
        std::string name;
        std::vector<uint8_t> bytes;
    };
    std::vector<seed_t> seeds;
};

using seed_maker_fn = void (*)(seed_sink_t&);

struct seed_maker_t {
    const char* target;
    seed_maker_fn make;
};

// Function-local static, so registrations from any translation unit land before main reads them.
std::vector<seed_maker_t>& seed_makers();

struct seed_maker_registration_t {
    seed_maker_registration_t(const char* target, seed_maker_fn make) { seed_makers().push_back({target, make}); }
};

#define KD_FUZZ_SEEDS(target)                                                                                  \
    static void kd_fuzz_seeds_##target(seed_sink_t& sink);                                                     \
    static const seed_maker_registration_t kd_fuzz_seeds_registration_##target(#target, kd_fuzz_seeds_##target); \
    static void kd_fuzz_seeds_##target(seed_sink_t& sink)
