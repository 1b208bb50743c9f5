// server_run.h - the start of a benchmark run on a private sound server.
#ifndef VORTAZ_BENCH_SERVER_RUN_H
#define VORTAZ_BENCH_SERVER_RUN_H

#include "play_through.h"
#include "private_pulse.h"

#include "fsound.h"

#include <cstdio>

// Points this process at the started server and starts the sound system on
// its sink "Playback"; false, said on standard error, when either fails.
inline bool start_on_playback(const private_pulse &pulse, unsigned flags) {
  if (!pulse.started()) {
    std::fprintf(stderr, "private %s server did not start\n", pulse.server().c_str());
    return false;
  }
  pulse.export_env();
  if (!play_through::init_on_playback(flags)) {
    std::fprintf(stderr, "sound system did not start (error %d)\n", FSOUND_GetError());
    return false;
  }
  return true;
}

#endif
