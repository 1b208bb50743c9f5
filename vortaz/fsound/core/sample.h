// sample.h - the mixer's rate, how a sample stores its PCM, and the one
// conversion between the mixer's floats and 16-bit PCM that every side
// (devices, recordings, the test entry points) uses.
#ifndef VORTAZ_FSOUND_CORE_SAMPLE_H
#define VORTAZ_FSOUND_CORE_SAMPLE_H

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace fsound {

constexpr int mix_rate = 44100;

inline float clamp1(float v) { return v > 1.f ? 1.f : (v < -1.f ? -1.f : v); }

// 16-bit PCM and floats in -1..1: full scale is 32767 both ways, and a
// float beyond it clips.
inline float from_pcm16(int16_t v) { return v / 32767.f; }
inline int16_t to_pcm16(float v) { return static_cast<int16_t>(std::lrint(clamp1(v) * 32767.f)); }
void from_pcm16(const int16_t *in, float *out, size_t values);
void to_pcm16(const float *in, int16_t *out, size_t values);

// How a sample stores one value, and how many values make a frame.
enum class encoding { signed8, unsigned8, signed16, unsigned16 };
struct sample_format {
  encoding values = encoding::signed16;
  int channels = 2; // 1 or 2
};

// At its end a sample stops, or goes on at its start.
enum class loop_mode { off, forward };

// Rate, volume (0..255) and pan (0 left, 128 centre, 255 right) a channel
// takes when it starts to play the sample.
struct sample_defaults {
  int rate = mix_rate;
  int volume = 255;
  int pan = 128;
};

// PCM of one sample in the format it was made with.
class c_sample {
 public:
  c_sample(unsigned frames, sample_format format, sample_defaults defaults = {});

  unsigned frames() const { return frames_; }
  sample_format format() const { return format_; }
  const sample_defaults &defaults() const { return defaults_; }
  loop_mode loop() const { return loop_.load(std::memory_order_relaxed); }
  // Only the loop changes while it plays; the format stays.
  void set_loop(loop_mode loop) { loop_.store(loop); }

  // One frame as floats in -1..1 (mono gives l == r).
  void get(unsigned frame, float &l, float &r) const;
  // Writes one frame, converting to the sample's format.
  void put(unsigned frame, float l, float r);
  const std::vector<uint8_t> &bytes() const { return data_; }

 private:
  unsigned frames_;
  sample_format format_;
  sample_defaults defaults_;
  std::atomic<loop_mode> loop_{loop_mode::off};
  bool stereo_, bits16_, unsigned_;
  unsigned frame_bytes_;
  std::vector<uint8_t> data_;
};

// Inline: the mixer reads every frame through get().
inline void c_sample::get(unsigned frame, float &l, float &r) const {
  const uint8_t *p = data_.data() + static_cast<size_t>(frame) * frame_bytes_;
  if (bits16_) {
    auto one = [this](const uint8_t *q) {
      int v = static_cast<int16_t>(q[0] | (q[1] << 8));
      if (unsigned_) v = static_cast<int>(q[0] | (q[1] << 8)) - 32768;
      return clamp1(from_pcm16(static_cast<int16_t>(v)));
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

inline void c_sample::put(unsigned frame, float l, float r) {
  uint8_t *p = data_.data() + static_cast<size_t>(frame) * frame_bytes_;
  if (!stereo_) l = r = (l + r) * 0.5f;
  if (bits16_) {
    auto one = [this](uint8_t *q, float v) {
      int s = to_pcm16(v);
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

}  // namespace fsound

#endif
