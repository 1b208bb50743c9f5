// play_through_rules.h - how a channel plays a sample that a recording is
// filling, a few hundredths of a second behind it.
//
// The rules, in one place:
// - fill: while the device still holds mix_all_below frames, mix only as far
//   as the recordings reach, and top up as they deliver; below it, mix
//   all the device asks for (a caught-up channel waits in silence);
// - wait: a channel never reads past the frame recorded last (past it
//   lies audio a loop old); caught up, it waits there in silence, and a
//   short wait moves it back by its length (a play-through underrun);
// - device time: frames the device played without us (skip), and a wait
//   while the channel is behind by such frames, leave it behind the
//   device: it moves over them as soon as the recording reaches them, so it stays on the
//   device's time as on a ring buffer. What the recording has not reached
//   within behind_life of the skip is let go;
// - heard cursor: the mixer's cursor less what the device still holds,
//   never moving back.
#ifndef VORTAZ_FSOUND_CORE_PLAY_THROUGH_RULES_H
#define VORTAZ_FSOUND_CORE_PLAY_THROUGH_RULES_H

#include <chrono>
#include <cstdint>

namespace fsound {

// Down to this much queued in the device (10 ms), play-through mixes all
// the device asks for.
constexpr int mix_all_below = 441;

namespace play_through {

// Recorded frames ahead of a channel that no recording holds back.
constexpr uint64_t unbounded = ~uint64_t{0};
// How long a channel behind the device waits for the recording to reach
// the frames: after a stall of the server its backlog comes within
// milliseconds. Past it the recording lost them (or the device ran ahead
// of it), and a channel that stayed behind would stay caught up at the
// last recorded frame, silent.
constexpr std::chrono::milliseconds behind_life{500};

// Of `writable` frames, how many to mix with `queued` frames still in
// the device and `ready` frames mixable before a channel catches up.
int frames_to_mix(int writable, int queued, int ready);
// Output frames that a channel at `rate` Hz, `remainder` (in 1/rate_out
// of a frame) into its frame, mixes before it must wait, with `ahead`
// frames recorded ahead of it (each mixed frame also reads the next).
uint64_t ready_frames(uint64_t ahead, unsigned remainder, unsigned rate, unsigned rate_out);
// Whether a channel `moved` frames on from where `ahead` was counted may
// mix its next frame.
inline bool may_mix(uint64_t moved, uint64_t ahead) { return moved + 2 <= ahead; }
// How far a channel `behind` frames behind the device moves now: up to
// the last recorded frame, the rest stays behind.
uint64_t catch_up_frames(uint64_t behind, uint64_t ahead);
// Frames moved since the start that are heard, `latency` frames at the
// device's rate still to play at the channel's `rate`: never fewer than
// `heard_before`.
uint64_t heard(uint64_t moved, uint64_t heard_before, int latency, unsigned rate,
               unsigned rate_out);

}  // namespace play_through
}  // namespace fsound

#endif
