// core.cpp - samples, mixer, recording, levels and spectrum.
#include "core.h"

#include <kiss_fftr.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace fsound {

namespace {

inline float clamp1(float v) { return v > 1.f ? 1.f : (v < -1.f ? -1.f : v); }

}  // namespace

// A playback channel. The handle a caller sees is its index.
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

// --- c_sample ---------------------------------------------------------------

c_sample::c_sample(unsigned frames, sample_format format, sample_defaults defaults)
    : frames_(frames), format_(format), defaults_(defaults) {
  bits16_ = format.values == encoding::signed16 || format.values == encoding::unsigned16;
  stereo_ = format.channels == 2;
  unsigned_ = format.values == encoding::unsigned8 || format.values == encoding::unsigned16;
  frame_bytes_ = (bits16_ ? 2 : 1) * (stereo_ ? 2 : 1);
  std::vector<uint8_t> zero(static_cast<size_t>(frames) * frame_bytes_, 0);
  data_.swap(zero);
  // Silence of an unsigned format is the midpoint, not zero.
  if (unsigned_) {
    // Bytes go low first, so 0x00 0x80 is 32768, which get() brings to 0 by subtracting 32768; for
    // 8 bits, 0x80 is 128 and the offset is 128.
    for (size_t i = 0; i < data_.size(); i += bits16_ ? 2 : 1) {
      if (bits16_) {
        data_[i] = 0x00;
        data_[i + 1] = 0x80;
      } else {
        data_[i] = 0x80;
      }
    }
  }
}

// The frame is not checked against the length, so callers keep it below frames(). Dividing by
// 32767 puts the lowest 16-bit value, -32768, just under -1, which is why the result is clamped.
void c_sample::get(unsigned frame, float &l, float &r) const {
  const uint8_t *p = data_.data() + static_cast<size_t>(frame) * frame_bytes_;
  if (bits16_) {
    auto one = [this](const uint8_t *q) {
      int v = static_cast<int16_t>(q[0] | (q[1] << 8));
      if (unsigned_) v = static_cast<int>(q[0] | (q[1] << 8)) - 32768;
      return clamp1(static_cast<float>(v) / 32767.f);
    };
    l = one(p);
    r = stereo_ ? one(p + 2) : l;
  } else {
    auto one = [this](const uint8_t *q) {
      int v = unsigned_ ? static_cast<int>(q[0]) - 128 : static_cast<int8_t>(q[0]);
      return clamp1(static_cast<float>(v) / 127.f);
    };
    l = one(p);
    r = stereo_ ? one(p + 1) : l;
  }
}

// Like get(), this leaves the range of frame to the caller. Clamping comes before rounding so that
// the integer fits the format: 16-bit values end within -32767..32767, or 1..65535 once the
// unsigned offset is added.
void c_sample::put(unsigned frame, float l, float r) {
  uint8_t *p = data_.data() + static_cast<size_t>(frame) * frame_bytes_;
  if (!stereo_) l = r = (l + r) * 0.5f;
  if (bits16_) {
    auto one = [this](uint8_t *q, float v) {
      int s = static_cast<int>(std::lrint(clamp1(v) * 32767.f));
      if (unsigned_) s += 32768;
      q[0] = static_cast<uint8_t>(s & 0xff);
      q[1] = static_cast<uint8_t>((s >> 8) & 0xff);
    };
    one(p, l);
    if (stereo_) one(p + 2, r);
  } else {
    auto one = [this](uint8_t *q, float v) {
      int s = static_cast<int>(std::lrint(clamp1(v) * 127.f));
      q[0] = static_cast<uint8_t>(unsigned_ ? s + 128 : s);
    };
    one(p, l);
    if (stereo_) one(p + 1, r);
  }
}

// --- c_core -----------------------------------------------------------------

c_core::c_core(int channels)
    : history_(fft_size, 0.f), window_(fft_size), fft_in_(fft_size),
      fft_out_(2 * (fft_size / 2 + 1)) {
  for (int i = 0; i < channels; ++i) channels_.emplace_back(new c_channel);
  fft_ = kiss_fftr_alloc(fft_size, 0, nullptr, nullptr);
  const double pi = std::acos(-1.0);
  for (int i = 0; i < fft_size; ++i) {
    window_[i] = static_cast<float>(0.5 - 0.5 * std::cos(2 * pi * i / fft_size));
    window_sum_ += window_[i];
  }
}

c_core::~c_core() { kiss_fftr_free(fft_); }

int c_core::play(int channel, const std::shared_ptr<c_sample> &sample) {
  std::lock_guard<std::mutex> lock(mutex_);
  int n = channel_count();
  if (channel == any_channel) {
    channel = -1;
    for (int i = 0; i < n; ++i)
      if (!channels_[i]->playing.load()) {
        channel = i;
        break;
      }
    if (channel < 0) return -1;
  }
  if (channel < 0 || channel >= n) return -1;
  c_channel &c = *channels_[channel];
  c.sample = sample;
  c.index = c.remainder = 0;
  c.volume = std::clamp(sample->defaults().volume, 0, 255);
  c.pan = std::clamp(sample->defaults().pan, 0, 255);
  c.cursor.store(0);
  c.origin.store(0);
  c.advanced.store(0);
  c.heard.store(0);
  c.length.store(sample->frames());
  c.frequency.store(sample->defaults().rate);
  c.peak_l = c.peak_r = 0;
  c.peak_frames = 0;
  for (int i = 0; i < level_history; ++i) {
    c.level_l[i].store(0.f);
    c.level_r[i].store(0.f);
  }
  c.playing.store(true);
  return channel;
}

bool c_core::stop(int channel) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (channel < 0 || channel >= channel_count()) return false;
  c_channel &c = *channels_[channel];
  c.playing.store(false);
  c.sample.reset();
  return true;
}

void c_core::stop_all() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto &c : channels_) {
    c->playing.store(false);
    c->sample.reset();
  }
}

void c_core::release(const c_sample *sample) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto &c : channels_)
    if (c->sample.get() == sample) {
      c->playing.store(false);
      c->sample.reset();
    }
}

bool c_core::set_position(int channel, unsigned frame) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (channel < 0 || channel >= channel_count()) return false;
  c_channel &c = *channels_[channel];
  if (!c.sample || frame >= c.sample->frames()) return false;
  c.index = frame;
  c.remainder = 0;
  c.cursor.store(frame);
  c.origin.store(frame);
  c.advanced.store(0);
  c.heard.store(0);
  return true;
}

bool c_core::playing(int channel) const {
  return channels_[channel]->playing.load();
}

int c_core::frequency(int channel) const {
  return channels_[channel]->frequency.load();
}

bool c_core::set_frequency(int channel, int hz) {
  c_channel &c = *channels_[channel];
  if (!c.playing.load()) return false;
  c.frequency.store(hz);
  return true;
}

namespace {

// The low 16 bits of the latency word hold the lag, so both setters clamp it to 65535 frames,
// about 1.49 s at 44100. A larger value would spill into the time bits above.
constexpr uint64_t lag_mask = 0xffff;

uint64_t steady_us(std::chrono::steady_clock::time_point t) {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch())
          .count());
}

}  // namespace

void c_core::set_output_latency(int frames) {
  latency_.store(static_cast<uint64_t>(std::clamp<int>(frames, 0, lag_mask)));
}

void c_core::set_output_latency(int frames, std::chrono::steady_clock::time_point at) {
  // 0 marks a lag that stays, so a measured one never carries it.
  uint64_t us = std::max<uint64_t>(steady_us(at), 1);
  latency_.store(us << 16 | static_cast<uint64_t>(std::clamp<int>(frames, 0, lag_mask)));
}

int c_core::output_latency() const {
  uint64_t word = latency_.load();
  int64_t lag = static_cast<int64_t>(word & lag_mask);
  uint64_t at = word >> 16;
  if (at == 0) return static_cast<int>(lag);
  uint64_t now = steady_us(std::chrono::steady_clock::now());
  // With a lag of 4410 frames measured 50 ms ago, 50000 * 44100 / 1000000 = 2205 frames have gone
  // and 2205 remain. A time of measurement later than now counts as nothing gone, as the unsigned
  // difference would wrap.
  int64_t gone = now > at ? static_cast<int64_t>((now - at) * mix_rate / 1000000) : 0;
  return static_cast<int>(std::max<int64_t>(lag - gone, 0));
}

unsigned c_core::audible_position(int channel) {
  c_channel &c = *channels_[channel];
  const unsigned len = c.length.load();
  const uint64_t back = static_cast<uint64_t>(output_latency()) *
                        static_cast<uint64_t>(std::max(c.frequency.load(), 0)) / mix_rate;
  // Counted from the start, where wraps do not show; nothing of it is
  // heard until the device has played the latency through.
  const uint64_t moved = c.advanced.load();
  const uint64_t heard = std::max(moved > back ? moved - back : 0, c.heard.load());
  c.heard.store(heard);
  const uint64_t pos = c.origin.load() + heard;
  return static_cast<unsigned>(len ? pos % len : pos);
}

void c_core::levels(int channel, float &l, float &r) const {
  const c_channel &c = *channels_[channel];
  unsigned back = accurate_levels_.load()
                      ? static_cast<unsigned>(std::clamp(output_latency() / block_frames,
                                                         0, level_history - 1))
                      : 0u;
  unsigned i = (c.levels_head.load() + level_history - back) % level_history;
  l = c.level_l[i].load();
  r = c.level_r[i].load();
}

void c_core::attach(const std::shared_ptr<c_recording> &rec) {
  std::lock_guard<std::mutex> lock(mutex_);
  recordings_.push_back(rec);
}

void c_core::detach(const std::shared_ptr<c_recording> &rec) {
  std::lock_guard<std::mutex> lock(mutex_);
  rec->running_.store(false);
  recordings_.erase(std::remove(recordings_.begin(), recordings_.end(), rec),
                    recordings_.end());
}

uint64_t c_core::recorded_room(const c_channel &c, unsigned len) const {
  uint64_t room = ~uint64_t{0};
  for (auto &rec : recordings_)
    if (rec->sample_ == c.sample && rec->running_.load(std::memory_order_relaxed) &&
        rec->cursor_.load(std::memory_order_relaxed) > 0)
      room = std::min<uint64_t>(room, (rec->write_pos_ + len - c.index) % len);
  return room;
}

int c_core::recorded_ahead() const {
  uint64_t ready = std::numeric_limits<int>::max();
  for (auto &cp : channels_) {
    const c_channel &c = *cp;
    if (!c.playing.load(std::memory_order_relaxed) || !c.sample) continue;
    const uint64_t room = recorded_room(c, c.sample->frames());
    const uint64_t freq = static_cast<uint64_t>(std::max(c.frequency.load(), 0));
    if (room == ~uint64_t{0} || freq == 0) continue;
    if (room < 2) return 0;
    // Mixed frame k reads frames up to (k * freq + remainder) / mix_rate + 1,
    // which must lie below room.
    ready = std::min(ready, ((room - 1) * mix_rate - c.remainder + freq - 1) / freq);
  }
  return static_cast<int>(ready);
}

int c_core::frames_to_mix(int writable, int queued) const {
  if (queued < play_floor) return writable;
  std::lock_guard<std::mutex> lock(mutex_);
  return std::min(writable, recorded_ahead());
}

void c_core::skip(int frames) {
  if (frames <= 0) return;
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto &cp : channels_) {
    c_channel &c = *cp;
    if (!c.playing.load(std::memory_order_relaxed) || !c.sample) continue;
    const unsigned len = c.sample->frames();
    const uint64_t freq = static_cast<uint64_t>(std::max(c.frequency.load(), 0));
    const uint64_t total = static_cast<uint64_t>(frames) * freq + c.remainder;
    uint64_t moved = total / mix_rate;
    unsigned rem = static_cast<unsigned>(total % mix_rate);
    // A play-through channel goes no further than the recording reached.
    const uint64_t room = recorded_room(c, len);
    if (room != ~uint64_t{0} && moved + 1 > room) {
      moved = room > 0 ? room - 1 : 0;
      rem = 0;
    }
    const uint64_t to = c.index + moved;
    c.advanced.fetch_add(moved, std::memory_order_relaxed);
    if (to >= len && c.sample->loop() == loop_mode::off) {
      c.cursor.store(0);
      push_levels(c, 0.f, 0.f);
      c.playing.store(false);
      c.sample.reset();
      continue;
    }
    c.index = static_cast<unsigned>(to % len);
    c.remainder = rem;
    c.cursor.store(c.index);
  }
}

void c_core::mix(float *out, int frames) {
  std::lock_guard<std::mutex> lock(mutex_);
  bool waited = false;
  while (frames > 0) {
    int n = std::min(frames, block_frames);
    waited = mix_block(out, n) || waited;
    out += 2 * n;
    frames -= n;
  }
  if (waited) waits_.fetch_add(1, std::memory_order_relaxed);
}

void c_core::push_levels(c_channel &c, float l, float r) {
  unsigned head = (c.levels_head.load(std::memory_order_relaxed) + 1) % level_history;
  c.level_l[head].store(std::min(l, 1.f));
  c.level_r[head].store(std::min(r, 1.f));
  c.levels_head.store(head);
}

// One block: every playing channel read at rate / mix_rate with linear
// interpolation, summed, clipped, then folded into the analysis history.
bool c_core::mix_block(float *out, int frames) {
  bool any_waited = false;
  std::fill(out, out + 2 * frames, 0.f);
  for (auto &cp : channels_) {
    c_channel &c = *cp;
    if (!c.playing.load(std::memory_order_relaxed) || !c.sample) continue;
    c_sample &s = *c.sample;
    const unsigned len = s.frames();
    const bool loops = s.loop() == loop_mode::forward;
    const unsigned freq = static_cast<unsigned>(std::max(c.frequency.load(), 0));
    const unsigned whole = freq / mix_rate, part = freq % mix_rate;
    const float vol = c.volume / 255.f;
    const float gl = vol * (c.pan <= 128 ? 1.f : (255 - c.pan) / 127.f);
    const float gr = vol * (c.pan >= 128 ? 1.f : c.pan / 128.f);
    const float per = 1.f / mix_rate;
    float peak_l = c.peak_l, peak_r = c.peak_r;
    int peak_frames = c.peak_frames;
    unsigned i = c.index, rem = c.remainder;
    // A channel playing a sample that a recording fills never reads past
    // the frame recorded last: that frame was recorded a whole loop ago.
    // Caught up, it waits there in silence until more arrives, which also
    // moves it back by the time it waited (a play-through underrun).
    const uint64_t room = recorded_room(c, len);
    bool waited = false;
    uint64_t moved = 0;
    bool ended = false;
    for (int f = 0; f < frames; ++f) {
      // Frame i is mixed with frame i + 1: both must be recorded.
      if (waited || moved + 2 > room) {
        waited = true;
        if (++peak_frames == block_frames) {
          push_levels(c, peak_l, peak_r);
          peak_l = peak_r = 0;
          peak_frames = 0;
        }
        continue;
      }
      float frac = static_cast<float>(rem) * per;
      unsigned j = i + 1;
      if (j >= len) j = loops ? 0 : i;
      float l0, r0, l1, r1;
      s.get(i, l0, r0);
      s.get(j, l1, r1);
      float l = (l0 + (l1 - l0) * frac) * gl;
      float r = (r0 + (r1 - r0) * frac) * gr;
      out[2 * f] += l;
      out[2 * f + 1] += r;
      peak_l = std::max(peak_l, std::fabs(l));
      peak_r = std::max(peak_r, std::fabs(r));
      if (++peak_frames == block_frames) {
        push_levels(c, peak_l, peak_r);
        peak_l = peak_r = 0;
        peak_frames = 0;
      }
      i += whole;
      moved += whole;
      rem += part;
      if (rem >= static_cast<unsigned>(mix_rate)) {
        rem -= mix_rate;
        ++i;
        ++moved;
      }
      if (i >= len) {
        if (loops) {
          i %= len;
        } else {
          ended = true;
          break;
        }
      }
    }
    c.index = i;
    c.remainder = rem;
    c.cursor.store(ended ? 0 : i);
    c.advanced.fetch_add(moved, std::memory_order_relaxed);
    any_waited = any_waited || waited;
    c.peak_l = peak_l;
    c.peak_r = peak_r;
    c.peak_frames = peak_frames;
    if (ended) {
      push_levels(c, 0.f, 0.f);
      c.playing.store(false);
      c.sample.reset();
    }
  }
  const bool analyse_on = analysis_.load(std::memory_order_relaxed);
  for (int f = 0; f < frames; ++f) {
    out[2 * f] = clamp1(out[2 * f]);
    out[2 * f + 1] = clamp1(out[2 * f + 1]);
    if (analyse_on) {
      history_[history_pos_] = (out[2 * f] + out[2 * f + 1]) * 0.5f;
      history_pos_ = (history_pos_ + 1) % fft_size;
    }
  }
  frames_mixed_.fetch_add(static_cast<uint64_t>(frames));
  if (analyse_on) {
    since_analysis_ += frames;
    if (since_analysis_ >= spectrum_interval) {
      since_analysis_ = 0;
      analyse();
    }
  }
  return any_waited;
}

// Hann-windowed real FFT of the last fft_size frames; a full-scale sine on
// a band's centre gives 1 there.
void c_core::analyse() {
  for (int i = 0; i < fft_size; ++i)
    fft_in_[i] = history_[(history_pos_ + i) % fft_size] * window_[i];
  kiss_fftr(fft_, fft_in_.data(), reinterpret_cast<kiss_fft_cpx *>(fft_out_.data()));
  const float scale = 2.f / window_sum_;
  auto &slot = slots_[back_];
  for (int i = 0; i < spectrum_size; ++i) {
    float re = fft_out_[2 * i], im = fft_out_[2 * i + 1];
    slot[i] = std::min(1.f, std::sqrt(re * re + im * im) * scale);
  }
  back_ = middle_.exchange(back_ | 4) & 3;
}

void c_core::spectrum(float *out) {
  std::lock_guard<std::mutex> lock(reader_mutex_);
  if (middle_.load() & 4) front_ = middle_.exchange(front_) & 3;
  std::memcpy(out, slots_[front_].data(), sizeof(float) * spectrum_size);
}

void c_core::record(c_recording &rec, const float *in, int frames) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!rec.running_.load()) return;
  c_sample &s = *rec.sample_;
  const unsigned len = s.frames();
  for (int f = 0; f < frames; ++f) {
    s.put(rec.write_pos_, in[2 * f], in[2 * f + 1]);
    if (++rec.write_pos_ >= len) {
      if (rec.loop_ == loop_mode::off) {
        rec.running_.store(false);
        rec.cursor_.store(static_cast<int>(len));
        return;
      }
      rec.write_pos_ = 0;
    }
  }
  rec.cursor_.store(static_cast<int>(rec.write_pos_));
}

std::vector<uint8_t> c_core::copy_bytes(const c_sample &sample) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sample.bytes();
}

std::vector<int16_t> c_core::copy_frames(const c_sample &sample, unsigned frame,
                                         unsigned count) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<int16_t> out;
  for (unsigned f = frame; f < sample.frames() && f - frame < count; ++f) {
    float l, r;
    sample.get(f, l, r);
    out.push_back(static_cast<int16_t>(std::lrint(l * 32767.f)));
    out.push_back(static_cast<int16_t>(std::lrint(r * 32767.f)));
  }
  return out;
}

void c_core::write_frames(c_sample &sample, unsigned frame, const int16_t *frames,
                          size_t count) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (size_t i = 0; i < count; ++i)
    sample.put(frame + static_cast<unsigned>(i), frames[2 * i] / 32767.f,
               frames[2 * i + 1] / 32767.f);
}

// Converts in pieces that fit the stack buffer. Each piece takes the lock anew, so the mixer can
// run between two of them.
void c_core::record(c_recording &rec, const int16_t *in, int frames) {
  float buf[2 * block_frames];
  while (frames > 0) {
    int n = std::min(frames, block_frames);
    for (int i = 0; i < 2 * n; ++i) buf[i] = in[i] / 32767.f;
    record(rec, buf, n);
    in += 2 * n;
    frames -= n;
  }
}

}  // namespace fsound
