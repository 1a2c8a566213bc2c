#include <string>

#include "seeds/seed_registry.h"

// A prefix of the first byte's length (as the target reads it), then the name.
KD_FUZZ_SEEDS(leftover_name) {
    auto seed = [&](const std::string& prefix, const std::string& name) {
        sink.add(prefix.empty() ? "any_" + name : name, std::string(1, char(prefix.size())) + prefix + name);
    };
    seed("KeloDravVN.dat", "KeloDravVN.dat.4242-0.tmp");
    seed("KeloDravVN.dat", "KeloDravVN.dat.lineage.4242-17.tmp");
    seed("KeloDravVN.dat", "KeloDravVN.dat.99999999999999999999-1.tmp");
    seed("KeloDravVN.dat", "KeloDravVN.datx.4242-0.tmp");
    seed("KeloDravVN.dat", "KeloDravVN.dat.tmp");
    seed("", "kelodravvn.bin.4242-3.tmp");
    seed("", ".4242-3.tmp");
}
