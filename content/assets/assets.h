#pragma once
// The binary assets of the default content set, made with the project's own writers. Each maker writes
// its files into the staging folder of the package that carries them (a folder per package file, see
// content/CMakeLists.txt); the text sources are staged beside them by the build.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace content {

// The staging folders, one per package the program loads.
inline constexpr const char* file_table = "memfile";              // memfile.bin
inline constexpr const char* render_package = "render";           // render.bin
inline constexpr const char* logo_package = "gui_loading_logos_zkw"; // gui_loading_logos_zkw.bin
inline constexpr const char* data_package = "kelodrav_data";      // kelodrav_data.bin

struct stage_t {
    std::filesystem::path source; // the content folder (shader sources are read from it)
    std::filesystem::path root;   // the staging folder

    // Writes the bytes as `package`/`relative`, making folders; throws on failure.
    void write(const char* package, const std::string& relative, const std::vector<uint8_t>& bytes) const;
    // The whole text of a source file below the content folder; throws when it cannot be read.
    std::string read_source(const std::string& relative) const;
};

void make_textures(const stage_t& stage);
void make_font(const stage_t& stage);
void make_model(const stage_t& stage);
void make_sound(const stage_t& stage);
void make_shader_code(const stage_t& stage);
// The default stage's models, and its textures and sounds.
void make_stage_models(const stage_t& stage);
void make_stage_media(const stage_t& stage);
// The pictures of the play menu's stage, boss and challenge carousels.
void make_frontend_tiles(const stage_t& stage);
// The story's portraits, music and voice-overs.
void make_story_media(const stage_t& stage);
// The pictures of the keys and buttons the prologue's instructions show.
void make_control_pictures(const stage_t& stage);

// The sizes of the program's icon: those the desktop's icon themes hold.
inline constexpr uint32_t icon_sizes[] = {16, 24, 32, 48, 64, 128, 256, 512};
// The icon at each size as FOLDER/hicolor/NxN/apps/NAME.png.
void make_icons(const std::filesystem::path& folder, const std::string& name);

} // namespace content
