// measured.h - the Pulse backend's buffering and timing constants, each
// set by a measurement of bench/vortaz/sound (latency_bench.cpp,
// capture_bench.cpp, stall_bench.cpp): the figures and commands are in
// bench/README.md, "the Pulse backend's measured constants".
#ifndef VORTAZ_FSOUND_BACKENDS_PULSE_MEASURED_H
#define VORTAZ_FSOUND_BACKENDS_PULSE_MEASURED_H

#include "core/sample.h"

#include <cstddef>
#include <cstdint>

namespace fsound {

// Both streams carry interleaved stereo floats at the mixer's rate.
constexpr size_t pulse_frame_bytes = 2 * sizeof(float);
constexpr uint32_t pulse_ms_bytes(int ms) {
  return static_cast<uint32_t>(ms * (mix_rate / 1000) * pulse_frame_bytes);
}

// Play-through hears the recording after both buffers: small ones, moving
// in 5 ms steps; 15 ms underran on a loaded machine.
constexpr uint32_t play_target_bytes = pulse_ms_bytes(30);
// PipeWire turns a third of the target into graph latency: 20 ms keeps
// the heard delay inside the band.
constexpr uint32_t pipewire_play_target_bytes = pulse_ms_bytes(20);
constexpr uint32_t play_request_bytes = pulse_ms_bytes(5);
// At most this much is mixed per write: more than the server asks for
// in one request (the target).
constexpr int play_piece_frames = 100 * mix_rate / 1000;
// 5 ms pieces lose no frames on either server while PipeWire's data
// threads run with realtime priority.
constexpr uint32_t record_fragment_bytes = pulse_ms_bytes(5);
// What PipeWire leaves out of the latency it reports, besides one graph
// cycle (measured on the stream: c_server_cycle in streams.h), at every
// quantum.
constexpr int pipewire_unreported_frames = 4 * mix_rate / 1000;
// Each capture piece is a whole cycle and what is played is heard a cycle
// after the graph takes it: above this cycle play-through is past the band.
constexpr int band_cycle_frames = 20 * mix_rate / 1000;
// How far behind the wall clock a server may read our stream before it
// counts as stalled: a PipeWire graph cycle's frames, and cycles a few ms
// late on busy cores.
constexpr int pipewire_stall_lag_frames = 30 * mix_rate / 1000;

}  // namespace fsound

#endif
