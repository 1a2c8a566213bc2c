#pragma once
// The one entry every fuzz target defines. libFuzzer calls it in the fuzzing build; the replay driver calls
// it with each seed and saved reproducer in the normal test run.
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
