#ifndef VORTAZ_TESTS_FSOUND_DOUBLE_H
#define VORTAZ_TESTS_FSOUND_DOUBLE_H

// A stand-in for the sound layer, linked instead of it in unit tests: every
// FSOUND call is recorded as text with its arguments ("FSOUND_Init(44100, 64,
// 8)") and answers from a script the test fills in.

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "fsound/api/fsound.h"

namespace fsound_double {

struct script {
  float version = 3.74f;
  int output = 2;         // FSOUND_GetOutput
  int mixer = 4;          // FSOUND_GetMixer
  int driver = 0;         // FSOUND_GetDriver
  int record_driver = 0;  // FSOUND_Record_GetDriver
  std::vector<std::string> driver_names{"Primary Sound Driver"};
  std::vector<std::string> record_driver_names{"Line In"};
  int error = 0;  // FSOUND_GetError
  bool init_ok = true;
  bool record_set_driver_ok = true;
  bool record_start_ok = true;
  bool sample_alloc_ok = true;
  int play_channel = 7;        // FSOUND_PlaySound
  int frequency = 44100;       // FSOUND_GetFrequency
  float *spectrum = nullptr;   // FSOUND_DSP_GetSpectrum
  // Successive answers; the last one repeats once the others are used up.
  std::deque<int> record_positions{1};
  std::deque<unsigned int> play_positions{1};
  std::deque<std::pair<float, float>> levels{{0.0f, 0.0f}};
  bool levels_ok = true;
};

// The script the next calls answer from, and the calls made so far.
script &answers();
std::vector<std::string> &calls();

// The calls without the queries (names with "Get" and FSOUND_Update): the
// ones that change the library's state.
std::vector<std::string> state_calls();

// Fresh script, empty call list.
void reset();

// Also append every call as a line to this file as it is made, so that a
// test can read the calls of a process that ended (ESC in a menu).
void mirror_calls_to(const std::string &path);

// While off, calls are answered but not recorded (recording them
// allocates, which a test of allocation-free code cannot have).
void record_calls(bool on);

// Handles the double gives out print as "sample1", "sample2", ...; the FFT
// unit as "fft", null as "null".
std::string name_of(const FSOUND_SAMPLE *sample);

}  // namespace fsound_double

#endif
