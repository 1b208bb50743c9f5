// backend.h - what drives the core: a device, a clock of our own, or the
// caller's FSOUND_Update. The core never knows which one runs it, and the
// FSOUND calls know a backend only through this interface.
//
// A backend with a device runs the device step (backends/device_step.h) on its
// own thread once per cycle of the device, which drains the inputs into the
// core, mixes and hands the mix over; the non-realtime one mixes when the
// caller asks. Everything here is called on the program's thread.
#ifndef VORTAZ_FSOUND_BACKENDS_BACKEND_H
#define VORTAZ_FSOUND_BACKENDS_BACKEND_H

#include "core/mixer.h"

#include <memory>
#include <string>
#include <vector>

namespace fsound {

// A device as listed: the name the user sees, and the backend's own
// identity for it (a sink or source name, a DirectSound GUID, a WinMM
// device id). Opening goes by the identity, so the device the user chose
// from a list is the one opened, however the list was ordered since.
// An input that records what an output plays (a sink's monitor) names
// that output's identity in monitor_of.
struct c_listed_device {
  std::string name, id;
  std::string monitor_of = {};
};

class c_backend {
 public:
  virtual ~c_backend() = default;

  // The devices, refreshed by the backend when asked (may talk to a
  // server; bounded in time). Empty lists when nothing is reachable.
  virtual void list_drivers(std::vector<c_listed_device> &outputs,
                            std::vector<c_listed_device> &inputs) = 0;

  // Starts mixing the core into an output from the list.
  // The core outlives the backend's use of it: until close().
  virtual result open(const c_listed_device &output, c_core &core) = 0;
  // Stops every thread and stream; the core is not touched after it
  // returns (unless left_running()). Safe to call twice, and from an exit
  // handler.
  virtual void close() = 0;

  // Starts feeding a recording from an input from the list; the core
  // already holds it.
  virtual result start_record(const std::shared_ptr<c_recording> &rec,
                              const c_listed_device &input) = 0;
  // Stops feeding it; nothing refers to it after this returns.
  virtual void stop_record(const std::shared_ptr<c_recording> &rec) = 0;

  // Mixes one block, for backends the caller drives.
  virtual result update() { return result::ok; }
  // False once the device or server has gone away.
  virtual bool alive() const { return true; }
  // Counters for measurements (playback underruns).
  virtual unsigned underruns() const { return 0; }
  // True after a close() that gave up waiting for a hung device: its
  // thread may still wake up and touch the backend and the core, so both
  // must be left alive.
  virtual bool left_running() const { return false; }
};

std::unique_ptr<c_backend> make_pulse_backend();
// Windows: FSOUND_OUTPUT_DSOUND or FSOUND_OUTPUT_WINMM.
std::unique_ptr<c_backend> make_windows_backend(int output);
std::unique_ptr<c_backend> make_nosound_backend();
std::unique_ptr<c_backend> make_nonrealtime_backend();

}  // namespace fsound

#endif
