// winmm.cpp - Windows Multimedia: playback through waveOut, recording
// through waveIn. Drivers are the devices in the order of their ids, named
// by their caps. Both sides are polled by the device thread (no callback:
// a waveOut callback must not call waveOut itself).
#include "backends/windows/polling_backend.h"
#include "backends/windows/wave_position.h"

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
  void list_drivers(std::vector<c_listed_device> &outputs, std::vector<c_listed_device> &inputs) override {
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
  bool open_output(const c_listed_device &output, std::string &why) override {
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
    position_ = c_wave_position{};
    starved_ = false;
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

  // What is written but not heard yet, by the device's own position: the
  // driver may have taken a header long before it plays it. It takes a
  // piece per free header.
  bool read_output(c_device_reading &r) override {
    // A driver may answer in another unit than asked: then in the next.
    bool read = false;
    for (UINT unit : {TIME_BYTES, TIME_SAMPLES, TIME_MS}) {
      MMTIME t{};
      t.wType = unit;
      const MMRESULT m = waveOutGetPosition(out_, &t, sizeof t);
      if (m != MMSYSERR_NOERROR) {
        output_why_ = mmresult_text("waveOutGetPosition", m, false);
        return false;
      }
      if ((read = position_.frames(t, r.at, r.played))) break;
    }
    if (!read) {
      output_why_ = "waveOutGetPosition: no position in bytes, samples or milliseconds";
      return false;
    }
    int free = 0;
    for (auto &h : headers_->at) free += (h.dwFlags & WHDR_INQUEUE) ? 0 : 1;
    // Starved: the device stood still without data; the step finds the
    // time it stood against the wall clock.
    const bool starved = free == header_count && r.played > 0;
    if (starved && !starved_) count_underrun();
    r.underran = starved;
    starved_ = starved;
    r.target = output_target_frames;
    r.space = static_cast<int64_t>(free) * piece_frames;
    r.restarted = position_.restarted();
    return true;
  }

  // A write fills one free header.
  int room() const override {
    for (const auto &h : headers_->at)
      if (!(h.dwFlags & WHDR_INQUEUE)) return piece_frames;
    return 0;
  }

  int write(const void *pcm16, int frames) override {
    for (int i = 0; i < header_count; ++i) {
      WAVEHDR &h = headers_->at[next_];
      next_ = (next_ + 1) % header_count;
      if (h.dwFlags & WHDR_INQUEUE) continue;
      std::memcpy(h.lpData, pcm16, static_cast<size_t>(frames) * frame_bytes16);
      h.dwBufferLength = static_cast<DWORD>(frames * frame_bytes16);
      const MMRESULT m = waveOutWrite(out_, &h, sizeof h);
      if (m == MMSYSERR_NOERROR) return frames;
      output_why_ = mmresult_text("waveOutWrite", m, false);
      return -1;
    }
    return 0;
  }

  // A waveOut device plays only what it was given: nothing lies ahead.
  bool played_without_us(int) override { return true; }

  std::unique_ptr<c_input> open_input(const c_listed_device &input, std::string &why) override {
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
  static bool device_id(const c_listed_device &d, UINT &id, std::string &why) {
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
  c_wave_position position_;
  int next_ = 0;  // the header to try first
  bool starved_ = false;
};

}  // namespace

bool c_wave_position::frames(const MMTIME &t, std::chrono::steady_clock::time_point at,
                             int64_t &out) {
  double per_second = 0;
  DWORD value = 0;
  switch (t.wType) {
    case TIME_BYTES:
      per_second = static_cast<double>(mix_rate) * frame_bytes16;
      value = t.u.cb;
      break;
    case TIME_SAMPLES:
      per_second = mix_rate;
      value = t.u.sample;
      break;
    case TIME_MS:
      per_second = 1000;
      value = t.u.ms;
      break;
    default:
      return false;
  }
  restarted_ = unit_ != 0 && t.wType != unit_;
  if (t.wType != unit_) {
    unit_ = t.wType;
    base_ = last_;
    count_ = c_wrapping_count(dword, per_second);
  }
  const uint64_t units = count_.add(value, at);
  restarted_ = restarted_ || count_.restarted();
  const int64_t counted = unit_ == TIME_BYTES     ? static_cast<int64_t>(units / frame_bytes16)
                          : unit_ == TIME_SAMPLES ? static_cast<int64_t>(units)
                                                  : static_cast<int64_t>(units * mix_rate / 1000);
  out = last_ = base_ + counted;
  return true;
}

std::unique_ptr<c_backend> make_winmm_backend() {
  return std::unique_ptr<c_backend>(new c_winmm);
}

}  // namespace fsound
