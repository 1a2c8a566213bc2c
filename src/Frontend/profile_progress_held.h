#pragma once
// Whether one saved profile image holds all the progress of another. Progress only grows: flags are
// set and never cleared, counters and the play seconds only count up, and bit sets, stage words, pilot
// bits and unlocks only gain bits. So a copy saved by a run that had loaded the other (or a copy that
// came from it) holds all of the other's progress; one that lacks any of it does not come from it,
// and loading it in the other's place would lose that progress.
#include <cstdint>
#include <vector>

// image and other are whole 509-byte images; false when either is shorter.
bool holds_progress_of(const std::vector<uint8_t>& image, const std::vector<uint8_t>& other);
