#pragma once
// The fuzz targets the replay program holds: each target's entry under its name (the file's name in
// fuzz/), in a table the build makes.
#include <cstddef>
#include <cstdint>

struct replay_target_t {
    const char* name;
    int (*entry)(const uint8_t* data, size_t size);
};

extern const replay_target_t replay_targets[];
extern const size_t replay_target_count;
