// fuzz_seeds OUTDIR [TARGET]: writes every target's seeds as OUTDIR/TARGET/NAME.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "seeds/seed_registry.h"

std::vector<seed_maker_t>& seed_makers() {
    static std::vector<seed_maker_t> makers;
    return makers;
}

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: fuzz_seeds OUTDIR [TARGET]\n");
        return 1;
    }
    const std::filesystem::path out = argv[1];
    const std::string only = argc > 2 ? argv[2] : "";
    for (const seed_maker_t& maker : seed_makers()) {
        if (!only.empty() && only != maker.target)
            continue;
        seed_sink_t sink;
        maker.make(sink);
        const std::filesystem::path dir = out / maker.target;
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
        std::filesystem::create_directories(dir);
        for (const auto& seed : sink.seeds) {
            std::ofstream file(dir / seed.name, std::ios::binary);
            file.write(reinterpret_cast<const char*>(seed.bytes.data()), std::streamsize(seed.bytes.size()));
            if (!file.flush()) {
                std::fprintf(stderr, "fuzz_seeds: cannot write %s\n", (dir / seed.name).c_str());
                return 1;
            }
        }
    }
    return 0;
}
