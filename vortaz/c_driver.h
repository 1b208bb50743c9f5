#ifndef VORTAZ_C_DRIVER_H
#define VORTAZ_C_DRIVER_H

// One capture channel: a recording device recorded into a looping sample that
// is played straight back, with the playback rate nudged each frame so that
// playback trails the recording by 20 to 40 ms, a VU level with its console
// meter, and the current spectrum for the scene.
//
// A plain record held by value in the program's channel list: copies share
// the handles, nothing is released on copy or destruction, and every sound
// resource goes back to the library in stop_capture only. The set-up dialogs
// (init_sound, choose_record_driver) are defined in sound_setup_dialogs.cpp.

#include "fsound/api/fsound.h"

class c_driver {
 public:
  c_driver();

  // Set-up dialogs on the console, each one not shown when preset_answers
  // (dialog_answers.h) answers it. ESC (or end of input) in a menu ends the
  // program with exit status 0. Both return 0.
  int init_sound();            // first channel only: output, driver, start
  int choose_record_driver();  // every channel: recording device and sample

  int set_record_driver();  // makes record_driver the recording device
  int start_capture();      // looping recording into sample, and its playback
  void correct_latency();   // per frame: rate nudge and spectrum refresh
  void update_level(int playback_channel);  // per frame: VU level
  void print_vu();          // per frame: meter line, rewritten in place
  float get_level();
  int get_channel();
  float get_spectrum(int index);  // index 0 to 63; 0 while no spectrum
  int stop_capture();  // waits for a key, stops, frees, closes the library
  void release_capture();  // stop_capture without the key

  FSOUND_SAMPLE *sample;  // capture buffer, recorded into and played back
  int record_driver;      // index in the library's recording-driver list
  int channel;            // playback channel handle
  int frequency;          // base playback rate in Hz
  float level;            // VU level, 0 to 17.4
  float *spectrum;        // owned by the sound library, never freed here
};

// The meter's bar for a level: its whole part in equals signs, at most
// vu_bar_max (the meter buffer holds that many and the terminator); none
// for a NaN or a negative level.
constexpr int vu_bar_max = 18;
int vu_bar_length(float level);

// The fixed message for a sound-library error code ("Unknown error" for any
// code outside 0 to 18).
const char *error_text(int code);

// How long start_capture waits for the first recorded data: after `notice`
// it tells the user what it is waiting for, after `limit` it refuses the
// device. A working source on a busy machine may take seconds; tests
// shorten both.
struct first_data_wait {
  int notice_ms;
  int limit_s;
};
extern first_data_wait first_data_bounds;

// Called between two polls of that wait when set, so that a program with a
// window keeps it going and takes a quit key meanwhile.
extern void (*first_data_poll_hook)();

// Starts the clock that the limit of every later start_capture counts from,
// so that the channels of one start phase share it: however many there are,
// they all have their first data, or are refused, within the one limit.
// Without it, and after end_first_data_clock, each start_capture counts
// from its own start.
void start_first_data_clock();
void end_first_data_clock();

#endif
