// kdtool: the content tool shared by authors and tests.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "commands.h"

namespace {

struct command_t {
    const char* name;
    const char* usage;
    int (*run)(const kdtool_args&);
};

const command_t commands[] = {
    {"hash", "hash NAME...              print the name hash of each NAME", cmd_hash},
    {"json2bson", "json2bson IN.json OUT.bson  convert a text document to .bson", cmd_json2bson},
    {"bson2json", "bson2json IN.bson         print a .bson document as text", cmd_bson2json},
    {"memfile", "memfile DIR OUT           pack every file below DIR into an in-memory file table", cmd_memfile},
    {"pack", "pack DIR OUT.bin          pack every file below DIR into a streamed package", cmd_pack},
    {"list", "list IN.bin               print each entry: name hash, second hash, extension, raw and stored size",
     cmd_list},
    {"unpack", "unpack IN.bin DIR         write each entry of a package as DIR/NAMEHASH.EXT", cmd_unpack},
    {"scene", "scene IN.bson             build the entity tree of a scene document and print it", cmd_scene},
    {"dds", "dds IN.dds                print an image's type, width, height, depth, levels and format", cmd_dds},
    {"shader", "shader IN.psc             print a compiled shader's version, constants and input semantics\n"
               "  kdtool shader asm FILE.asm OUT.psc  assemble vs_3_0 / ps_3_0 assembly into compiled code\n"
               "  kdtool shader glsl IN.psc  print the GLSL OpenGL draws a compiled shader with",
     cmd_shader},
    {"model", "model IN.sph              print a model's nodes, meshes and their parts, and its animations",
     cmd_model},
    {"mp3", "mp3 IN.mp3                print a sound's length in samples, sample rate and channels", cmd_mp3},
    {"font", "font IN.dat               print a glyph table's layout, glyph count, line height, header and first glyphs",
     cmd_font},
    {"sub", "sub IN.sub                print a subtitle file's dialogs and their lines: times, side, portrait, texts",
     cmd_sub},
    {"progress", "progress IMAGE            print a profile image's progress block and run tracker", cmd_progress},
    {"profile", "profile IN                print a profile image's settings, progress, saved run, unlocks and save time",
     cmd_profile},
    {"chapters", "chapters OUT [COPY...]    write OUT as the copy the game loads (or the defaults) with chapters II-VII completed",
     cmd_chapters},
    {"restore", "restore KEPT OUT [COPY...]  write OUT as a kept profile copy saved after every copy, so the game loads it",
     cmd_restore},
};

// Asked for, the usage is the answer (standard output, status 0); after a mistake it is the complaint.
int usage(std::FILE* out, int status) {
    std::fprintf(out, "usage: kdtool COMMAND ARGS...\n");
    for (const command_t& c : commands)
        std::fprintf(out, "  kdtool %s\n", c.usage);
    return status;
}

// A command that printed its result has succeeded only once standard output took every byte.
int finish_output(int status) {
    errno = 0;
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return status;
    std::fprintf(stderr, "kdtool: standard output: %s\n", errno ? std::strerror(errno) : "write error");
    return 1;
}

} // namespace

int kdtool_fail(const std::string& message) {
    std::fprintf(stderr, "kdtool: %s\n", message.c_str());
    return 1;
}

int main(int argc, char** argv) {
    if (argc < 2)
        return usage(stderr, 1);
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)
        return finish_output(usage(stdout, 0));
    for (const command_t& c : commands)
        if (std::strcmp(argv[1], c.name) == 0)
            return finish_output(c.run(kdtool_args(argv + 2, argv + argc)));
    std::fprintf(stderr, "kdtool: unknown command '%s'\n", argv[1]);
    return usage(stderr, 1);
}
