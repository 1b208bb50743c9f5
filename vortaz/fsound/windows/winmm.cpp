// winmm.cpp - Windows Multimedia: playback through waveOut, recording
// through waveIn. Drivers are the devices in the order of their ids, named
// by their caps. Both sides are polled by the device thread (no callback:
// a waveOut callback must not call waveOut itself).
#include "windows/polling_backend.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace fsound {

namespace {

constexpr int header_count = 16; // 80 ms of 5 ms pieces, either way

// Headers and their buffers at fixed addresses, as the device holds them.
struct c_headers {
  c_headers() {
    for (int i = 0; i < header_count; ++i) {
      buffers[i].resize(piece_frames * device_channels);
      WAVEHDR &h = at[i];
      std::memset(&h, 0, sizeof h);
      h.lpData = reinterpret_cast<LPSTR>(buffers[i].data());
      h.dwBufferLength = piece_frames * frame_bytes16;
    }
  }
  WAVEHDR at[header_count];
  std::vector<int16_t> buffers[header_count];
};

class c_wave_input : public c_input {
 public:
  ~c_wave_input() override {
    if (!in_) return;
    waveInReset(in_);
    for (auto &h : headers_->at)
      if (h.dwFlags & WHDR_PREPARED) waveInUnprepareHeader(in_, &h, sizeof h);
    waveInClose(in_);
  }

  bool start(int driver) {
    WAVEFORMATEX f = pcm16_format();
    if (waveInOpen(&in_, static_cast<UINT>(driver), &f, 0, 0, CALLBACK_NULL) !=
        MMSYSERR_NOERROR) {
      in_ = nullptr;
      return false;
    }
    for (auto &h : headers_->at)
      if (waveInPrepareHeader(in_, &h, sizeof h) != MMSYSERR_NOERROR ||
          waveInAddBuffer(in_, &h, sizeof h) != MMSYSERR_NOERROR)
        return false;
    return waveInStart(in_) == MMSYSERR_NOERROR;
  }

  // The device fills the headers in the order they were added.
  bool pump(c_core &core, c_recording &rec) override {
    for (;;) {
      WAVEHDR &h = headers_->at[next_];
      if (!(h.dwFlags & WHDR_DONE)) return true;
      const int frames = static_cast<int>(h.dwBytesRecorded / frame_bytes16);
      if (frames > 0) core.record(rec, headers_->buffers[next_].data(), frames);
      h.dwBytesRecorded = 0;
      if (waveInAddBuffer(in_, &h, sizeof h) != MMSYSERR_NOERROR) return false;
      next_ = (next_ + 1) % header_count;
    }
  }

 private:
  HWAVEIN in_ = nullptr;
  std::unique_ptr<c_headers> headers_{new c_headers};
  int next_ = 0;
};

class c_winmm : public c_polling_backend {
 public:
  ~c_winmm() override { close(); }

  void list_drivers(std::vector<std::string> &outputs,
                    std::vector<std::string> &inputs) override {
    outputs.clear();
    inputs.clear();
    for (UINT i = 0, n = waveOutGetNumDevs(); i < n; ++i) {
      WAVEOUTCAPSA caps{};
      if (waveOutGetDevCapsA(i, &caps, sizeof caps) == MMSYSERR_NOERROR)
        outputs.push_back(caps.szPname);
      else
        outputs.push_back("");
    }
    for (UINT i = 0, n = waveInGetNumDevs(); i < n; ++i) {
      WAVEINCAPSA caps{};
      if (waveInGetDevCapsA(i, &caps, sizeof caps) == MMSYSERR_NOERROR)
        inputs.push_back(caps.szPname);
      else
        inputs.push_back("");
    }
  }

 protected:
  bool open_output(int driver) override {
    WAVEFORMATEX f = pcm16_format();
    if (waveOutOpen(&out_, static_cast<UINT>(driver), &f, 0, 0, CALLBACK_NULL) !=
        MMSYSERR_NOERROR) {
      out_ = nullptr;
      return false;
    }
    headers_.reset(new c_headers);
    for (auto &h : headers_->at)
      if (waveOutPrepareHeader(out_, &h, sizeof h) != MMSYSERR_NOERROR) {
        close_output();
        return false;
      }
    written_ = 0;
    return true;
  }

  void close_output() override {
    if (!out_) return;
    waveOutReset(out_);
    for (auto &h : headers_->at)
      if (h.dwFlags & WHDR_PREPARED) waveOutUnprepareHeader(out_, &h, sizeof h);
    waveOutClose(out_);
    out_ = nullptr;
    headers_.reset();
  }

  bool pump_output(c_core &core) override {
    // What is written but not heard yet, by the device's own position: the
    // driver may have taken a header long before it plays it.
    MMTIME t{};
    t.wType = TIME_BYTES;
    if (waveOutGetPosition(out_, &t, sizeof t) != MMSYSERR_NOERROR) return false;
    const uint32_t played = t.wType == TIME_SAMPLES ? t.u.sample : t.u.cb / frame_bytes16;
    int queued = static_cast<int>(written_ - played);
    if (queued < 0) queued = 0;
    bool any_busy = false;
    for (auto &h : headers_->at)
      any_busy = any_busy || (h.dwFlags & WHDR_INQUEUE) != 0;
    // Starved: the device stood still without data (it does not skip).
    if (!any_busy && written_ > 0 && !starved_) count_underrun();
    starved_ = !any_busy && written_ > 0;
    for (int i = 0; i < header_count && queued < output_target_frames; ++i) {
      WAVEHDR &h = headers_->at[i];
      if (h.dwFlags & WHDR_INQUEUE) continue;
      const int want = std::min(piece_frames, output_target_frames - queued);
      const int frames = core.frames_to_mix(want, queued);
      if (frames <= 0) break;
      core.mix(mix_.data(), frames);
      to_pcm16(mix_.data(), headers_->buffers[i].data(), frames * device_channels);
      h.dwBufferLength = static_cast<DWORD>(frames * frame_bytes16);
      if (waveOutWrite(out_, &h, sizeof h) != MMSYSERR_NOERROR) return false;
      written_ += static_cast<uint32_t>(frames);
      queued += frames;
    }
    core.set_output_latency(queued, std::chrono::steady_clock::now());
    return true;
  }

  std::unique_ptr<c_input> open_input(int driver) override {
    std::unique_ptr<c_wave_input> in(new c_wave_input);
    if (!in->start(driver)) return nullptr;
    return in;
  }

 private:
  HWAVEOUT out_ = nullptr;
  std::unique_ptr<c_headers> headers_;
  // Frames written since the device opened, wrapping as its position does.
  uint32_t written_ = 0;
  bool starved_ = false;
  std::vector<float> mix_ = std::vector<float>(piece_frames * device_channels);
};

}  // namespace

std::unique_ptr<c_backend> make_winmm_backend() {
  return std::unique_ptr<c_backend>(new c_winmm);
}

}  // namespace fsound
