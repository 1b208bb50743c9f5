// state.h - what the FSOUND calls share: the settings made before
// FSOUND_Init, the core and its backend while it runs, the handles and the
// last error. Only the program's thread touches it (last_error aside).
#ifndef VORTAZ_FSOUND_API_STATE_H
#define VORTAZ_FSOUND_API_STATE_H

#include "api/fsound.h"
#include "api/handles.h"
#include "backends/backend.h"
#include "core/mixer.h"
#include "api/device_lists.h"

#include <atomic>
#include <memory>
#include <vector>

struct FSOUND_DSPUNIT {
  int id;
};

namespace fsound {
namespace api {

void shut_down();

// The backend is declared after the core so that even the members' own
// destruction stops its threads before the core goes.
struct c_state {
  ~c_state() { shut_down(); }

  int output = FSOUND_OUTPUT_DSOUND;
  int driver = 0;
  int mixer = FSOUND_MIXER_AUTODETECT;
  int record_driver = 0;
  c_device_lists names;

  bool initialised = false;
  bool exit_hook = false;
  std::unique_ptr<c_core> core;
  std::unique_ptr<c_backend> backend;
  c_sample_handles samples;
  std::vector<std::shared_ptr<c_recording>> recordings; // started last at back
  float spectrum[FSOUND_SPECTRUM_SIZE] = {};
};

extern c_state g;
extern std::atomic<int> last_error;

template <typename T>
T fail(int code, T result) {
  last_error.store(code);
  return result;
}
inline signed char fail(int code) { return fail<signed char>(code, 0); }

// Running and with a live device; sets the error otherwise.
bool running();
// The device lists, asked for once per output type.
void ensure_names();
inline bool valid_channel(int channel) {
  return channel >= 0 && channel < g.core->channel_count();
}
void stop_recording(const std::shared_ptr<c_recording> &rec);

}  // namespace api
}  // namespace fsound

#endif
