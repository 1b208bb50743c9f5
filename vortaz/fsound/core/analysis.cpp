// analysis.cpp - hand-over of the mix and its Hann-windowed real FFT.
#include "core/analysis.h"

#include <kiss_fftr.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace fsound {

// A real transform of 1024 frames yields 513 bins, so out_ takes 1026 floats, real and imaginary
// parts in turn.
c_analysis::c_analysis()
    : fft_(kiss_fftr_alloc(fft_size, 0, nullptr, nullptr)),
      window_(fft_size),
      in_(fft_size),
      out_(2 * (fft_size / 2 + 1)) {
  const double pi = std::acos(-1.0);
  for (int i = 0; i < fft_size; ++i) {
    window_[i] = static_cast<float>(0.5 - 0.5 * std::cos(2 * pi * i / fft_size));
    window_sum_ += window_[i];
  }
}

c_analysis::~c_analysis() { kiss_fftr_free(fft_); }

void c_analysis::feed(const float *stereo, int frames) {
  while (frames > 0) {
    // Up to the end of the ring or the next hand-over, whichever is first.
    const int n = std::min({frames, fft_size - static_cast<int>(history_pos_),
                            spectrum_interval - since_handover_});
    float *h = history_.data() + history_pos_;
    for (int f = 0; f < n; ++f) h[f] = (stereo[2 * f] + stereo[2 * f + 1]) * 0.5f;
    stereo += 2 * n;
    frames -= n;
    history_pos_ = (history_pos_ + n) % fft_size;
    since_handover_ += n;
    if (since_handover_ < spectrum_interval) continue;
    since_handover_ = 0;
    // Oldest frame first.
    block &b = blocks_[back_];
    // After the first 1102 frames history_pos_ is 78: slots 78 to 1023 hold the older part and 0
    // to 77 the newest.
    std::copy(history_.begin() + history_pos_, history_.end(), b.begin());
    std::copy(history_.begin(), history_.begin() + history_pos_,
              b.begin() + (fft_size - history_pos_));
    // The mask drops the fresh bit, which is still set on the returned block when the reader never
    // took it.
    back_ = middle_.exchange(back_ | 4) & 3;
  }
}

void c_analysis::spectrum(float *out) {
  if (middle_.load() & 4) {
    // The old front_ goes in without the fresh bit, so the mixer can reuse the block but no later
    // call takes it as new.
    front_ = middle_.exchange(front_) & 3;
    const block &b = blocks_[front_];
    for (int i = 0; i < fft_size; ++i) in_[i] = b[i] * window_[i];
    kiss_fftr(fft_, in_.data(), reinterpret_cast<kiss_fft_cpx *>(out_.data()));
    // The window sums to 512, so a full-scale sine on a bin has magnitude 256 and comes out as 256
    // * 2 / 512 = 1.
    const float scale = 2.f / window_sum_;
    for (int i = 0; i < spectrum_size; ++i) {
      const float re = out_[2 * i], im = out_[2 * i + 1];
      spectrum_[i] = std::min(1.f, std::sqrt(re * re + im * im) * scale);
    }
  }
  std::memcpy(out, spectrum_.data(), sizeof(float) * spectrum_size);
}

}  // namespace fsound
