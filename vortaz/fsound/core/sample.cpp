// sample.cpp - a sample's PCM in its own format, and 16-bit conversion.
#include "core/sample.h"

namespace fsound {

void from_pcm16(const int16_t *in, float *out, size_t values) {
  for (size_t i = 0; i < values; ++i) out[i] = from_pcm16(in[i]);
}

void to_pcm16(const float *in, int16_t *out, size_t values) {
  for (size_t i = 0; i < values; ++i) out[i] = to_pcm16(in[i]);
}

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

}  // namespace fsound
