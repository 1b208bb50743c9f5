// mixer.h - the device-free heart of the sound layer: c_core.
//
// Playback channels of samples (sample.h), the mixer, recording into samples, channel
// levels and the spectrum of the output mix. Backends (PulseAudio, NoSound,
// non-realtime NoSound) own the device side and call mix() and record()
// from their own threads; the program's thread makes every other call.
// The core has its own vocabulary (result, sample_format, loop_mode);
// api/ translates the FSOUND calls' flags and codes into it.
//
// Locking, by type: what both sides change (which sample a channel plays,
// its position, the recordings' write positions) lives in the mixer state,
// reached only under its mutex (c_guarded); samples' PCM is touched only
// by the core's calls, under the same lock. What the
// program's thread reads per frame (cursors, rates, levels) is published
// in atomics, so those reads never wait for a device thread; the spectrum
// is handed over as a block and transformed on the program's thread.
#ifndef VORTAZ_FSOUND_CORE_MIXER_H
#define VORTAZ_FSOUND_CORE_MIXER_H

#include "core/analysis.h"
#include "core/guarded.h"
#include "core/play_through_rules.h"
#include "core/sample.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace fsound {

constexpr int block_frames = 441;       // one mixer block: 10 ms
constexpr int level_history = 32;       // blocks of levels kept per channel

// What an operation of the core or of a backend came to.
enum class result {
  ok,
  not_open,      // the backend drives no core
  device_failed, // the output device could not be opened, or went away
  record_failed, // the input device could not be opened
};

// A recording into a sample from one input device, fed by a backend.
class c_recording {
 public:
  c_recording(std::shared_ptr<c_sample> sample, loop_mode loop)
      : sample_(std::move(sample)), loop_(loop) {}

  const std::shared_ptr<c_sample> &sample() const { return sample_; }
  // The next frame to be written; 0 until the first data arrive.
  int cursor() const { return cursor_.load(); }
  // False once a recording that does not loop reached the sample's end,
  // or after it was stopped.
  bool running() const { return running_.load(); }
  bool failed() const { return failed_.load(); }
  // The backend saw the device go away.
  void fail() { failed_.store(true); }

 private:
  friend class c_core;
  const std::shared_ptr<c_sample> sample_;
  const loop_mode loop_;
  std::atomic<int> cursor_{0};
  std::atomic<bool> running_{true};
  std::atomic<bool> failed_{false};
};

class c_core {
 public:
  explicit c_core(int channels);
  ~c_core();
  c_core(const c_core &) = delete;
  c_core &operator=(const c_core &) = delete;

  int channel_count() const { return static_cast<int>(published_.size()); }

  // --- program side ---------------------------------------------------------
  // play() takes the channel given, or the first free one for any_channel;
  // it returns the channel used, or -1 when none is free.
  static constexpr int any_channel = -1;
  int play(int channel, const std::shared_ptr<c_sample> &sample);
  bool stop(int channel);
  void stop_all();
  // Stops every channel that plays the sample.
  void release(const c_sample *sample);
  bool set_position(int channel, unsigned frame);
  bool playing(int channel) const;
  int frequency(int channel) const;
  // False when the channel does not play.
  bool set_frequency(int channel, int hz);
  // The frame of the channel's sample being heard now: the mixer's cursor
  // less what the device still holds, never moving back but at a wrap.
  unsigned audible_position(int channel);
  // Levels of what is heard now: as many mixer blocks back as the device
  // holds.
  void levels(int channel, float &l, float &r) const;

  // Recordings: attach() registers one for record() to fill.
  void attach(const std::shared_ptr<c_recording> &rec);
  void detach(const std::shared_ptr<c_recording> &rec);

  // --- device side (a backend's threads) -------------------------------------
  // Writes frames of interleaved stereo floats at mix_rate.
  void mix(float *out, int frames);
  // Of `writable` frames the device would take now, how many to mix, with
  // `queued` frames written before still waiting to be heard. Play-through
  // mixes what was just recorded: while the device holds enough, only as
  // far as the recordings reach, to be topped up as they deliver.
  int frames_to_mix(int writable, int queued) const;
  // The device played `frames` frames that were never mixed for it (an
  // underrun, or a stall of the device or server): the channels move on
  // as if those had been heard, so they stay on the device's time, as on
  // a sound card's ring buffer. A play-through channel moves no further
  // than the recording reached, and over the rest as the recording comes.
  void skip(int64_t frames);
  // Feeds frames of interleaved stereo values into one recording.
  void record(c_recording &rec, const float *in, int frames);
  void record(c_recording &rec, const int16_t *in, int frames);

  // How many frames lie between mixing and hearing, measured at `at` on
  // the steady clock: the backend tells after each write, and the lag
  // shrinks as time passes until its next write. Without a time it stays.
  void set_output_latency(int frames);
  void set_output_latency(int frames, std::chrono::steady_clock::time_point at);
  // The lag now, in output frames.
  int output_latency() const;
  // Without it, levels are those of the block mixed last.
  void set_accurate_levels(bool on) { accurate_levels_.store(on); }

  // --- both sides ------------------------------------------------------------
  // Spectrum of the output mix.
  void set_analysis(bool on) { analysis_.store(on); }
  bool analysis() const { return analysis_.load(); }
  // Copies the newest spectrum into out (spectrum_size values, 0..1);
  // the program's thread only, which runs the transform.
  void spectrum(float *out);

  // A sample's PCM, read or written under the mixer's lock.
  std::vector<uint8_t> copy_bytes(const c_sample &sample) const;
  std::vector<int16_t> copy_frames(const c_sample &sample, unsigned frame,
                                   unsigned count) const;
  void write_frames(c_sample &sample, unsigned frame, const int16_t *frames,
                    size_t count);

  // Frames mixed since start, and frames the device played without them
  // (skip()).
  uint64_t frames_mixed() const { return frames_mixed_.load(); }
  uint64_t frames_skipped() const { return frames_skipped_.load(); }
  // Calls of mix() in which a channel caught up with the recording into
  // its sample and waited for it.
  unsigned waits() const { return waits_.load(); }

 private:
  // What the program's thread reads of a channel without waiting.
  struct c_published {
    std::atomic<bool> playing{false};
    std::atomic<int> frequency{0};
    std::atomic<unsigned> length{0}; // of the sample, fixed while it plays
    // Where play started (or was set) and the frames moved since: before
    // the first of them is heard, the audible cursor stays at the start.
    std::atomic<unsigned> origin{0};
    std::atomic<uint64_t> advanced{0};
    // The frames moved that were last handed out as heard (program side).
    std::atomic<uint64_t> heard{0};
    // Peak levels of the last windows of block_frames frames mixed, newest
    // at levels_head: a fixed window, so a short block from the device
    // does not read a fraction of a wave as its level.
    std::array<std::atomic<float>, level_history> level_l{}, level_r{};
    std::atomic<unsigned> levels_head{0};
  };

  // Peaks gathered toward the next level window.
  struct c_level_window {
    float l = 0, r = 0;
    int frames = 0;
    // Takes one frame's levels; a full window goes out to `to`.
    void add(float fl, float fr, c_published &to);
  };

  // The mixer's own state of a channel.
  struct c_channel {
    std::shared_ptr<c_sample> sample;
    // Position in frames plus a remainder in 1/mix_rate of a frame: exact,
    // so a second at rate r moves the cursor by exactly r frames.
    unsigned index = 0, remainder = 0;
    int volume = 255, pan = 128;
    // Frames of the device's time the channel has yet to move over, and
    // when they are let go (see play_through_rules.h).
    uint64_t behind = 0;
    std::chrono::steady_clock::time_point behind_until{};
    c_level_window window;
  };

  struct c_recording_state {
    std::shared_ptr<c_recording> rec;
    unsigned write_pos = 0;
  };

  // Everything the mutex guards.
  struct c_mixer {
    explicit c_mixer(int channels) : channels(static_cast<size_t>(channels)) {}
    std::vector<c_channel> channels;
    std::vector<c_recording_state> recordings;
  };
  using c_locked = c_guarded<c_mixer>::c_access<c_mixer>;
  // The mixer state for the program's thread, and for a device's.
  c_locked program_lock() const;
  c_locked device_lock() const;

  // One block of at most block_frames: the channels summed, clipped and
  // handed to the analysis. True when a channel waited for its recording.
  bool mix_block(c_mixer &m, float *out, int frames);
  // Adds one channel into out; true when it waited.
  bool mix_channel(c_mixer &m, int i, float *out, int frames);
  // Frames recorded ahead of the channel in its sample by a running
  // recording; play_through::unbounded when nothing records into it.
  uint64_t recorded_ahead(const c_mixer &m, const c_channel &c) const;
  // Moves channel i over the frames it is behind the device, as far as
  // the recording reached.
  void catch_up(c_mixer &m, int i);
  // Output frames the device played without the channel put it behind
  // by as many frames of its sample, at its rate.
  static void fall_behind(c_channel &c, const c_published &p, uint64_t frames);
  // The channel plays nothing more; finish() also when it reached the end
  // of a one-shot sample, which reads silent at once.
  static void end(c_channel &c, c_published &p);
  static void finish(c_channel &c, c_published &p);
  static void push_levels(c_published &to, float l, float r);
  // Restarts the channel's cursors at frame.
  static void restart(c_channel &c, c_published &p, unsigned frame);
  static c_recording_state *find(c_mixer &m, const c_recording &rec);

  const std::vector<std::unique_ptr<c_published>> published_;
  mutable c_guarded<c_mixer> mixer_;
  mutable std::atomic<int> program_waiting_{0};
  // Lag in frames (low 16 bits) and the microsecond of the steady clock
  // it was measured at (the rest, 0 for a lag that stays): one word, so a
  // reader never pairs a lag with another measurement's time.
  std::atomic<uint64_t> latency_{0};
  std::atomic<unsigned> waits_{0};
  std::atomic<bool> accurate_levels_{false};
  std::atomic<bool> analysis_{false};
  std::atomic<uint64_t> frames_mixed_{0};
  std::atomic<uint64_t> frames_skipped_{0};
  c_analysis analysis_out_;
};

}  // namespace fsound

#endif
