// Play-through latency against a private sound server (PulseAudio, or
// PipeWire with VORTAZ_SOUND_SERVER=pipewire): clicks played into one null
// sink are recorded, played back into the other by a capture channel with
// its own ±1000 Hz correction, and heard again. Prints the delay
// distribution from capture to playback, the cursor distance distribution,
// how far the heard delay and the cursor distance lie apart (the playback
// cursor is the frame being heard: a few ms; a cursor at the mixer would be
// some 25 ms off), the playback underruns and the capture's frame rate over
// the run.
// With a quantum (PipeWire only) the graph's cycle is forced to it first.
//   [VORTAZ_SOUND_SERVER=pipewire] fsound_latency_bench [seconds [quantum]]   (default 60)
#include "play_through.h"
#include "private_pulse.h"

#include "fsound.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv) {
  double seconds = argc > 1 ? std::atof(argv[1]) : 60;
  if (seconds <= 0) {
    std::fprintf(stderr, "usage: %s [seconds]\n", argv[0]);
    return 2;
  }
  private_pulse pulse;
  if (!pulse.started()) {
    std::fprintf(stderr, "private %s server did not start\n", pulse.server().c_str());
    return 1;
  }
  pulse.export_env();
  const int quantum = argc > 2 ? std::atoi(argv[2]) : 0;
  if (quantum > 0) {
    if (!pulse.force_quantum(quantum)) {
      std::fprintf(stderr, "could not force quantum %d (PipeWire only)\n", quantum);
      return 1;
    }
    std::printf("graph quantum forced to %d\n", quantum);
  }
  if (!play_through::init_on_playback(FSOUND_INIT_ACCURATEVULEVELS)) {
    std::fprintf(stderr, "sound system did not start (error %d)\n", FSOUND_GetError());
    return 1;
  }
  FSOUND_DSP_SetActive(FSOUND_DSP_GetFFTUnit(), 1);
  auto res = play_through::run(pulse.dir(), seconds);
  FSOUND_Close();
  const bool ok = play_through::report(res, pulse.server(), seconds);
  std::printf("server threads: %s\n", pulse.realtime().c_str());
  return ok ? 0 : 1;
}
