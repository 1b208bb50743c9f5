#ifndef VORTAZ_TEST_TUNE_H
#define VORTAZ_TEST_TUNE_H

#include <cstdint>
#include <vector>

// A generated tune, 44100 Hz mono: notes of changing pitch and loudness,
// 200 ms each with 20 ms gaps, so that the picture has music to follow and
// a play-through delay can be read off every note's onset. `loudness`
// scales it (1: peaks near 0.85 of full scale).
std::vector<std::int16_t> make_tune(double seconds, double loudness = 1.0);

#endif
