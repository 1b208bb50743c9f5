// analysis.cpp - hand-over of the mix and its Hann-windowed real FFT.
#include "analysis.h"

#include <kiss_fftr.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace fsound {

c_analysis::c_analysis() {
  auto t = transform_.lock();
  t->fft = kiss_fftr_alloc(fft_size, 0, nullptr, nullptr);
  t->window.resize(fft_size);
  t->in.resize(fft_size);
  // A real transform of 1024 frames yields 513 complex bins, stored as 1026 floats.
  t->out.resize(2 * (fft_size / 2 + 1));
  const double pi = std::acos(-1.0);
  for (int i = 0; i < fft_size; ++i) {
    t->window[i] = static_cast<float>(0.5 - 0.5 * std::cos(2 * pi * i / fft_size));
    t->window_sum += t->window[i];
  }
}

c_analysis::~c_analysis() { kiss_fftr_free(transform_.lock()->fft); }

void c_analysis::feed(const float *stereo, int frames) {
  // Both counters stay below their limits between passes, so n is at least 1 and the loop ends.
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
    // history_pos_ is now the oldest frame: after the first 1102 frames it is 78, so 78 to 1023 go
    // first, then 0 to 77.
    std::copy(history_.begin() + history_pos_, history_.end(), b.begin());
    std::copy(history_.begin(), history_.begin() + history_pos_,
              b.begin() + (fft_size - history_pos_));
    // Publishes the filled block and takes back one the reader does not hold; an unread block is
    // dropped.
    back_ = middle_.exchange(back_ | 4) & 3;
  }
}

void c_analysis::spectrum(float *out) {
  auto t = transform_.lock();
  // Without a fresh block the cached spectrum is returned again.
  if (middle_.load() & 4) {
    t->front = middle_.exchange(t->front) & 3;
    const block &b = blocks_[t->front];
    for (int i = 0; i < fft_size; ++i) t->in[i] = b[i] * t->window[i];
    kiss_fftr(t->fft, t->in.data(), reinterpret_cast<kiss_fft_cpx *>(t->out.data()));
    // The window sums to 512, so a full-scale sine on a bin has magnitude 256 and scales to 1;
    // full-scale DC would give 2, hence the clamp.
    const float scale = 2.f / t->window_sum;
    for (int i = 0; i < spectrum_size; ++i) {
      const float re = t->out[2 * i], im = t->out[2 * i + 1];
      t->spectrum[i] = std::min(1.f, std::sqrt(re * re + im * im) * scale);
    }
  }
  std::memcpy(out, t->spectrum.data(), sizeof(float) * spectrum_size);
}

}  // namespace fsound
