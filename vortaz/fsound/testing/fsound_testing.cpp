// fsound_testing.cpp - the C++ entry points for tests and measurements
// that reach the running sound system (the non-realtime ones live with
// their backend).
#include "testing/fsound_testing.h"

#include "api/state.h"

namespace fsound {

using api::g;


std::vector<uint8_t> sample_bytes(FSOUND_SAMPLE *sample) {
  // The initialised test comes before g.core is touched; an empty result can therefore also mean
  // that the sound system is not running.
  if (!g.initialised) return {};
  auto s = g.samples.find(sample);
  if (!s) return {};
  return g.core->copy_bytes(*s);
}

std::vector<int16_t> sample_frames(FSOUND_SAMPLE *sample, unsigned frame,
                                   unsigned count) {
  if (!g.initialised) return {};
  auto s = g.samples.find(sample);
  if (!s) return {};
  // The range goes to the core as given, where sample_write refuses one that is too long.
  return g.core->copy_frames(*s, frame, count);
}

bool sample_write(FSOUND_SAMPLE *sample, unsigned frame, const int16_t *frames,
                  size_t count) {
  if (!g.initialised) return false;
  auto s = g.samples.find(sample);
  // Testing frame first keeps the subtraction from wrapping, and no sum is formed that could
  // overflow. With 100 frames, frame 90 takes a count of 10 but not 11.
  if (!s || frame > s->frames() || count > s->frames() - frame) return false;
  g.core->write_frames(*s, frame, frames, count);
  return true;
}

int record_position(FSOUND_SAMPLE *sample) {
  if (!g.initialised) return -1;
  auto s = g.samples.find(sample);
  // A failed recording is passed over, so a later one into the same sample is still found.
  for (auto &r : g.recordings)
    if (s && r->sample() == s && !r->failed()) return r->cursor();
  return -1;
}

unsigned playback_underruns() {
  // Zero also stands for a system that is not running.
  return g.initialised ? g.backend->underruns() : 0;
}

uint64_t frames_mixed() { return g.initialised ? g.core->frames_mixed() : 0; }

uint64_t frames_skipped() { return g.initialised ? g.core->frames_skipped() : 0; }

unsigned playback_waits() { return g.initialised ? g.core->waits() : 0; }

}  // namespace fsound
