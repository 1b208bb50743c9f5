// fsound_testing.h - C++ entry points for tests and measurements, beside
// the FSOUND calls: feeding and stepping the non-realtime output, reading
// and writing a sample's PCM, and the backend's counters.
#ifndef VORTAZ_FSOUND_TESTING_FSOUND_TESTING_H
#define VORTAZ_FSOUND_TESTING_FSOUND_TESTING_H

#include "api/fsound.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fsound {

// --- FSOUND_OUTPUT_NOSOUND_NONREALTIME, after FSOUND_Init ---------------
// Queues interleaved stereo 16-bit frames; each later block mixed records
// up to its length of them into every running recording.
bool nonrealtime_feed(const int16_t *frames, size_t count);
// Records and mixes exactly `frames` frames (FSOUND_Update does 441).
bool nonrealtime_advance(int frames);
// Keeps the mixed output (up to 10 s, interleaved stereo floats) from now
// on, or stops keeping it; either way forgets what was kept.
bool nonrealtime_keep_output(bool keep);
std::vector<float> nonrealtime_take_output();

// --- any output, while the sound system runs -----------------------------
// The sample's PCM as stored (format as allocated), copied under the
// mixer's lock. Empty for an unknown handle.
std::vector<uint8_t> sample_bytes(FSOUND_SAMPLE *sample);
// The same for `count` frames from `frame` on, as 16-bit stereo frames
// whatever the sample's format; fewer past the sample's end.
std::vector<int16_t> sample_frames(FSOUND_SAMPLE *sample, unsigned frame,
                                   unsigned count);
// Writes interleaved stereo 16-bit frames from `frame` on, converted to the
// sample's format. False for an unknown handle or a range past its end.
bool sample_write(FSOUND_SAMPLE *sample, unsigned frame, const int16_t *frames,
                  size_t count);
// Cursor of the running recording into the sample (FSOUND_Record_GetPosition
// gives only the one started last); -1 when none records into it.
int record_position(FSOUND_SAMPLE *sample);
// Playback underruns the backend has seen since FSOUND_Init.
unsigned playback_underruns();
// Frames the mixer has produced since FSOUND_Init, and frames the device
// played that were never mixed for it (the channels moved over them).
uint64_t frames_mixed();
uint64_t frames_skipped();
// Device writes since FSOUND_Init in which a channel caught up with the
// recording into its sample and waited for it (silence in play-through).
unsigned playback_waits();

}  // namespace fsound

#endif
