// content_assets SOURCE_DIR STAGE_DIR: writes the default content's textures, model, font, sound and
// compiled shader code into the staging folder, one folder per package. The build runs it before
// kdtool packs the staged folders (content/build_content.cmake).
// content_assets icons FOLDER NAME: writes the program's icon at the desktop's sizes into FOLDER.
#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "assets.h"

namespace content {

void stage_t::write(const char* package, const std::string& relative, const std::vector<uint8_t>& bytes) const {
    const std::filesystem::path path = root / package / relative;
    // A writer that could not express its input gives no bytes.
    if (bytes.empty())
        throw std::runtime_error(path.string() + ": nothing to write");
    std::filesystem::create_directories(path.parent_path());
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!file.flush())
        throw std::runtime_error(path.string() + ": cannot be written");
}

std::string stage_t::read_source(const std::string& relative) const {
    const std::filesystem::path path = source / relative;
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::runtime_error(path.string() + ": cannot be read");
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

} // namespace content

int main(int argc, char** argv) {
    const bool icons = argc == 4 && std::string(argv[1]) == "icons";
    if (argc != 3 && !icons) {
        std::fprintf(stderr, "usage: content_assets SOURCE_DIR STAGE_DIR | content_assets icons FOLDER NAME\n");
        return 1;
    }
    try {
        if (icons) {
            content::make_icons(argv[2], argv[3]);
            return 0;
        }
        const content::stage_t stage{argv[1], argv[2]};
        content::make_textures(stage);
        content::make_font(stage);
        content::make_model(stage);
        content::make_sound(stage);
        content::make_shader_code(stage);
        content::make_stage_models(stage);
        content::make_stage_media(stage);
        content::make_frontend_tiles(stage);
        content::make_story_media(stage);
        content::make_control_pictures(stage);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "content_assets: %s\n", e.what());
        return 1;
    }
    return 0;
}
