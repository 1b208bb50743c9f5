// winmm.cpp - Windows Multimedia: playback through waveOut, recording
// through waveIn. Drivers are the devices in the order of their ids, named
// by their caps. Both sides are polled by the device thread (no callback:
// a waveOut callback must not call waveOut itself).
#include "windows/polling_backend.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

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

  bool start(UINT device) {
    WAVEFORMATEX f = pcm16_format();
    MMRESULT r = waveInOpen(&in_, device, &f, 0, 0, CALLBACK_NULL);
    if (r != MMSYSERR_NOERROR) {
      in_ = nullptr;
      return failed("waveInOpen", r);
    }
    for (auto &h : headers_->at) {
      if ((r = waveInPrepareHeader(in_, &h, sizeof h)) != MMSYSERR_NOERROR)
        return failed("waveInPrepareHeader", r);
      if ((r = waveInAddBuffer(in_, &h, sizeof h)) != MMSYSERR_NOERROR)
        return failed("waveInAddBuffer", r);
    }
    r = waveInStart(in_);
    return r == MMSYSERR_NOERROR || failed("waveInStart", r);
  }

  // The device fills the headers in the order they were added.
  bool pump(c_core &core, c_recording &rec) override {
    for (;;) {
      WAVEHDR &h = headers_->at[next_];
      if (!(h.dwFlags & WHDR_DONE)) return true;
      const int frames = static_cast<int>(h.dwBytesRecorded / frame_bytes16);
      if (frames > 0) core.record(rec, headers_->buffers[next_].data(), frames);
      h.dwBytesRecorded = 0;
      const MMRESULT r = waveInAddBuffer(in_, &h, sizeof h);
      if (r != MMSYSERR_NOERROR) return failed("waveInAddBuffer", r);
      next_ = (next_ + 1) % header_count;
    }
  }

 private:
  bool failed(const char *call, MMRESULT r) {
    why = mmresult_text(call, r, true);
    return false;
  }

  HWAVEIN in_ = nullptr;
  std::unique_ptr<c_headers> headers_{new c_headers};
  int next_ = 0;
};

class c_winmm : public c_polling_backend {
 public:
  ~c_winmm() override { close(); }

  // A device's id is its WinMM device id.
  void list_drivers(std::vector<c_device> &outputs, std::vector<c_device> &inputs) override {
    outputs.clear();
    inputs.clear();
    for (UINT i = 0, n = waveOutGetNumDevs(); i < n; ++i) {
      WAVEOUTCAPSA caps{};
      const bool named = waveOutGetDevCapsA(i, &caps, sizeof caps) == MMSYSERR_NOERROR;
      outputs.push_back({named ? caps.szPname : "", std::to_string(i)});
    }
    for (UINT i = 0, n = waveInGetNumDevs(); i < n; ++i) {
      WAVEINCAPSA caps{};
      const bool named = waveInGetDevCapsA(i, &caps, sizeof caps) == MMSYSERR_NOERROR;
      inputs.push_back({named ? caps.szPname : "", std::to_string(i)});
    }
  }

 protected:
  bool open_output(const c_device &output, std::string &why) override {
    UINT device = 0;
    if (!device_id(output, device, why)) return false;
    WAVEFORMATEX f = pcm16_format();
    MMRESULT r = waveOutOpen(&out_, device, &f, 0, 0, CALLBACK_NULL);
    if (r != MMSYSERR_NOERROR) {
      out_ = nullptr;
      why = mmresult_text("waveOutOpen", r, false);
      return false;
    }
    headers_.reset(new c_headers);
    for (auto &h : headers_->at)
      if ((r = waveOutPrepareHeader(out_, &h, sizeof h)) != MMSYSERR_NOERROR) {
        why = mmresult_text("waveOutPrepareHeader", r, false);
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
    MMRESULT r = waveOutGetPosition(out_, &t, sizeof t);
    if (r != MMSYSERR_NOERROR) {
      output_why_ = mmresult_text("waveOutGetPosition", r, false);
      return false;
    }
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
      if ((r = waveOutWrite(out_, &h, sizeof h)) != MMSYSERR_NOERROR) {
        output_why_ = mmresult_text("waveOutWrite", r, false);
        return false;
      }
      written_ += static_cast<uint32_t>(frames);
      queued += frames;
    }
    core.set_output_latency(queued, std::chrono::steady_clock::now());
    return true;
  }

  std::unique_ptr<c_input> open_input(const c_device &input, std::string &why) override {
    UINT device = 0;
    if (!device_id(input, device, why)) return nullptr;
    std::unique_ptr<c_wave_input> in(new c_wave_input);
    if (!in->start(device)) {
      why = in->why;
      return nullptr;
    }
    return in;
  }

 private:
  static bool device_id(const c_device &d, UINT &id, std::string &why) {
    char *end = nullptr;
    const unsigned long n = std::strtoul(d.id.c_str(), &end, 10);
    if (d.id.empty() || *end) {
      why = "not a WinMM device id";
      return false;
    }
    id = static_cast<UINT>(n);
    return true;
  }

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
