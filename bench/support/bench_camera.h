#pragma once
// The stage benchmarks' camera: it holds still 50 units back from a playfield path along x. A string
// literal, so it joins the literals of a stage document around it.
#define BENCH_FIXED_CAMERA                                                                                   \
    R"("kelodrav_camera_t": {"name": "camera", "vel": 0, )"                                                 \
    R"("path": {"keys": [{"pos": [0, 0, 0], "time": 0}, {"pos": [1000, 0, 0], "time": 10}], "closed": false}, )" \
    R"("camera_keys": {"keys": [{"pos": [50, 0, 0], "time": 0, "rot": [0, 0, 0]}, )"                        \
    R"({"pos": [50, 0, 0], "time": 100, "rot": [0, 0, 0]}], "closed": false}})"
