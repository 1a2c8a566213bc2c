// Together the modes of the default content open every screen of the frontend's registry. Each mode's
// own whole-run test keeps the screens its run opened (keep_screens_opened, from the profile that test
// starts on); this test reads them for every mode the content's play/ folder holds, so a mode added
// there is counted without being named here, and a mode whose test kept nothing fails by name. CTest
// runs the whole-run tests first (they set up the fixture this test requires).
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "Frontend/frontend_manager.h"
#include "mode_run.h"

namespace {

namespace fs = std::filesystem;

std::set<std::string> content_modes() {
    std::set<std::string> modes;
    for (const fs::directory_entry& e : fs::directory_iterator(fs::path(KELODRAV_CONTENT_DIR) / "play")) {
        const fs::path p = e.path();
        if (p.extension() == ".pad" || p.extension() == ".input")
            modes.insert(p.stem().string());
    }
    return modes;
}

TEST(KelodravScreenUnion, TheModesTogetherOpenEveryScreenOfTheRegistry) {
    const std::set<std::string> modes = content_modes();
    ASSERT_FALSE(modes.empty());
    std::set<std::string> opened;
    for (const std::string& mode : modes) {
        std::vector<std::string> names;
        EXPECT_TRUE(kept_screens_opened(mode, names))
            << "the mode " << mode << " kept no screens: its whole-run test calls keep_screens_opened";
        opened.insert(names.begin(), names.end());
    }

    const std::vector<std::string> registry = frontend_registry_names();
    const std::set<std::string> all(registry.begin(), registry.end());
    ASSERT_EQ(all.size(), registry.size()) << "the registry names a screen twice";
    for (const std::string& screen : registry)
        EXPECT_TRUE(opened.count(screen)) << "no mode opens " << screen;
    for (const std::string& screen : opened)
        EXPECT_TRUE(all.count(screen)) << screen << " is not in the registry";
}

} // namespace
