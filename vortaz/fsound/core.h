// core.h - the device-free heart of the sound layer.
//
// Samples, playback channels, the mixer, recording into samples, channel
// levels and the spectrum of the output mix. Backends (PulseAudio, NoSound,
// non-realtime NoSound) own the device side and call mix() and record()
// from their own threads; the FSOUND calls run on the program's thread.
//
// Locking: one mutex guards what both sides change (which sample a channel
// plays, its fractional position, recordings). What the program's thread
// only reads per frame (cursors, rates, levels, spectrum) is published
// through atomics, so those reads never wait for a device thread.
#ifndef VORTAZ_FSOUND_CORE_H
#define VORTAZ_FSOUND_CORE_H

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

struct kiss_fftr_state;

namespace fsound {

constexpr int mix_rate = 44100;
constexpr int block_frames = 441;       // one mixer block: 10 ms
constexpr int fft_size = 1024;          // frames of the output mix analysed
constexpr int spectrum_size = 512;      // values handed out
constexpr int spectrum_interval = 1102; // about 25 ms between analyses
constexpr int level_history = 32;       // blocks of levels kept per channel

// PCM of one sample in the format it was allocated with.
class c_sample {
 public:
  c_sample(unsigned length, unsigned mode, int deffreq, int defvol, int defpan,
           int defpri);

  unsigned length() const { return length_; }
  unsigned mode() const { return mode_; }
  bool stereo() const { return stereo_; }
  bool bits16() const { return bits16_; }
  bool is_unsigned() const { return unsigned_; }
  bool loops() const;
  // Only the loop bits change; the format stays as allocated.
  void set_loop_mode(unsigned mode);

  int deffreq, defvol, defpan, defpri;

  // One frame as floats in -1..1 (mono gives l == r).
  void get(unsigned frame, float &l, float &r) const;
  // Writes one frame, converting to the sample's format.
  void put(unsigned frame, float l, float r);
  const std::vector<uint8_t> &bytes() const { return data_; }

 private:
  unsigned length_;
  std::atomic<unsigned> mode_;
  bool stereo_, bits16_, unsigned_;
  unsigned frame_bytes_;
  std::vector<uint8_t> data_;
};

// A playback channel. The handle an FSOUND caller sees is its index.
struct c_channel {
  std::shared_ptr<c_sample> sample; // guarded by the core mutex
  // Position in frames plus a remainder in 1/mix_rate of a frame: exact,
  // so a second at rate r moves the cursor by exactly r frames.
  unsigned index = 0, remainder = 0; // guarded by the core mutex
  int volume = 255, pan = 128;      // guarded by the core mutex
  std::atomic<bool> playing{false};
  std::atomic<int> frequency{0};
  std::atomic<unsigned> cursor{0}; // the next frame to mix
  // Where play started (or was set) and the frames moved since: before the
  // first of them is heard, the audible cursor stays at the start.
  std::atomic<unsigned> origin{0};
  std::atomic<uint64_t> advanced{0};
  // The frames moved since the start that were last handed out as heard
  // (program side), so that jitter in the device's latency never moves the
  // audible cursor back.
  std::atomic<uint64_t> heard{0};
  std::atomic<unsigned> length{0};   // of the sample, fixed while it plays
  // Peaks gathered toward the next level window (mixer side).
  float peak_l = 0, peak_r = 0;
  int peak_frames = 0;
  // Peak levels of the last windows of block_frames frames mixed, newest
  // at levels_head: a fixed window, so a short block from the device does
  // not read a fraction of a wave as its level.
  std::array<std::atomic<float>, level_history> level_l{}, level_r{};
  std::atomic<unsigned> levels_head{0};
};

// A recording into a sample, fed by a backend.
struct c_recording {
  std::shared_ptr<c_sample> sample; // fixed while the recording exists
  bool loop = true;
  int driver = 0;
  unsigned write_pos = 0;            // guarded by the core mutex
  std::atomic<int> cursor{0};        // 0 until the first data arrive
  std::atomic<bool> running{true};   // false at a non-looping end or stop
  std::atomic<bool> failed{false};   // the device went away
  void *backend_data = nullptr;      // the backend's stream
};

class c_core {
 public:
  explicit c_core(int channels);
  ~c_core();
  c_core(const c_core &) = delete;
  c_core &operator=(const c_core &) = delete;

  int channel_count() const { return static_cast<int>(channels_.size()); }
  c_channel &channel(int i) { return *channels_[i]; }

  // Program side. play() returns the channel used, or -1 when none is free.
  int play(int channel, const std::shared_ptr<c_sample> &sample);
  bool stop(int channel);
  void stop_all();
  // Stops every channel that plays the sample.
  void release(const c_sample *sample);
  bool set_position(int channel, unsigned frame);
  // The frame of the channel's sample being heard now: the mixer's cursor
  // less what the device still holds, never moving back but at a wrap.
  unsigned audible_position(int channel);
  // Levels of what is heard now: as many mixer blocks back as the device
  // holds.
  void levels(int channel, float &l, float &r) const;

  // Recordings: attach() registers one for record() to fill.
  void attach(const std::shared_ptr<c_recording> &rec);
  void detach(const std::shared_ptr<c_recording> &rec);

  // Device side. mix() writes frames of interleaved stereo floats.
  void mix(float *out, int frames);
  // How many frames mix() can make before a channel that plays a sample
  // being recorded catches up with the recording and has to wait; large
  // when no channel would.
  int ready_frames() const;
  // Feeds frames of interleaved stereo floats into one recording.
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

  // Spectrum of the output mix.
  void set_analysis(bool on) { analysis_.store(on); }
  bool analysis() const { return analysis_.load(); }
  // Copies the newest spectrum into out (spectrum_size values, 0..1).
  void spectrum(float *out);

  // A sample's PCM, read or written under the mixer's lock.
  std::vector<uint8_t> copy_bytes(const c_sample &sample) const;
  std::vector<int16_t> copy_frames(const c_sample &sample, unsigned frame,
                                   unsigned count) const;
  void write_frames(c_sample &sample, unsigned frame, const int16_t *frames,
                    size_t count);

  // Frames mixed since start.
  uint64_t frames_mixed() const { return frames_mixed_.load(); }
  // Calls of mix() in which a channel caught up with the recording into
  // its sample and waited for it.
  unsigned waits() const { return waits_.load(); }

 private:
  // True when a channel waited for its recording.
  bool mix_block(float *out, int frames);
  // Frames recorded ahead of the channel in its sample by a running
  // recording; all ones when nothing records into it. Lock held.
  uint64_t recorded_room(const c_channel &c, unsigned len) const;
  void analyse();

  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<c_channel>> channels_;
  std::vector<std::shared_ptr<c_recording>> recordings_;
  // Lag in frames (low 16 bits) and the microsecond of the steady clock
  // it was measured at (the rest, 0 for a lag that stays): one word, so a
  // reader never pairs a lag with another measurement's time.
  std::atomic<uint64_t> latency_{0};
  std::atomic<unsigned> waits_{0};
  std::atomic<bool> accurate_levels_{false};
  std::atomic<bool> analysis_{false};
  std::atomic<uint64_t> frames_mixed_{0};

  // Mono history of the mix for the analysis (mixer side only).
  std::vector<float> history_;
  unsigned history_pos_ = 0;
  int since_analysis_ = 0;
  kiss_fftr_state *fft_ = nullptr;
  std::vector<float> window_, fft_in_;
  std::vector<float> fft_out_; // interleaved complex, fft_size / 2 + 1
  float window_sum_ = 0;

  // Triple buffer: the mixer fills slots_[back_], then swaps it with
  // middle_ (bit 4 marks it fresh); the reader takes middle_ when fresh.
  std::array<std::array<float, spectrum_size>, 3> slots_{};
  int back_ = 0;
  std::atomic<int> middle_{1};
  int front_ = 2; // reader side, guarded by reader_mutex_
  std::mutex reader_mutex_;
};

}  // namespace fsound

#endif
