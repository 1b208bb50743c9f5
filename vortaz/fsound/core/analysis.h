// analysis.h - the spectrum of the output mix.
//
// The mixer's thread only gathers the mix and hands the newest fft_size
// frames over every spectrum_interval frames (a copy, lock-free); the
// transform runs when the program asks for the spectrum, on its thread,
// so no device callback ever waits on an FFT.
#ifndef VORTAZ_FSOUND_CORE_ANALYSIS_H
#define VORTAZ_FSOUND_CORE_ANALYSIS_H

#include <array>
#include <atomic>
#include <vector>

struct kiss_fftr_state;

namespace fsound {

constexpr int fft_size = 1024;          // frames of the output mix analysed
constexpr int spectrum_size = 512;      // values handed out
constexpr int spectrum_interval = 1102; // about 25 ms between hand-overs

class c_analysis {
 public:
  c_analysis();
  ~c_analysis();
  c_analysis(const c_analysis &) = delete;
  c_analysis &operator=(const c_analysis &) = delete;

  // Mixer side, one thread at a time: interleaved stereo frames just mixed.
  void feed(const float *stereo, int frames);
  // Program side: spectrum_size values 0..1 of the block handed over last;
  // a full-scale sine on a band's centre gives 1 there.
  void spectrum(float *out);

 private:
  using block = std::array<float, fft_size>;

  // Mixer side.
  block history_{};
  unsigned history_pos_ = 0;
  int since_handover_ = 0;
  int back_ = 0;

  // Triple buffer: the mixer fills blocks_[back_] and swaps it with
  // middle_ (bit 4 marks it fresh); the reader takes middle_ when fresh.
  std::array<block, 3> blocks_{};
  std::atomic<int> middle_{1};

  // Program side: only its thread transforms, so nothing here is locked.
  int front_ = 2;
  kiss_fftr_state *fft_ = nullptr;
  std::vector<float> window_, in_, out_; // out_: interleaved complex
  float window_sum_ = 0;
  std::array<float, spectrum_size> spectrum_{};
};

}  // namespace fsound

#endif
