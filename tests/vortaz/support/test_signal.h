// Test signals as the sound layer takes them: 44100 Hz, 16-bit, stereo
// frames interleaved left, right.
#ifndef VORTAZ_TEST_SIGNAL_H
#define VORTAZ_TEST_SIGNAL_H

#include <cmath>
#include <cstdint>
#include <vector>

// frames of a sine of hz at amplitude (0..32767), both channels alike.
inline std::vector<int16_t> stereo_sine(double hz, double amplitude, int frames) {
  std::vector<int16_t> pcm;
  pcm.reserve(2 * static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i) {
    const auto v = static_cast<int16_t>(amplitude * std::sin(2 * M_PI * hz * i / 44100));
    pcm.push_back(v);
    pcm.push_back(v);
  }
  return pcm;
}

#endif
