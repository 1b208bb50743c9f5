// dsound.cpp - DirectSound: playback into a looping secondary buffer,
// recording from a looping DirectSound capture buffer. Drivers come from
// DirectSoundEnumerate and DirectSoundCaptureEnumerate, in their order
// (the primary driver first, as Windows lists it).
//
// Both buffers are rings polled by the device thread: playback writes
// ahead of the device's write cursor up to the output target, and clears
// a piece beyond what it wrote, so that a late write makes the device play
// silence rather than a stale piece, and the channels skip what it played.
#include "windows/polling_backend.h"

#include <dsound.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace fsound {

namespace {

constexpr int play_ring_frames = 200 * mix_rate / 1000;
constexpr int capture_ring_frames = 500 * mix_rate / 1000;

struct c_device_entry {
  bool primary = true; // the default device, no GUID
  GUID guid{};
};

struct c_found {
  std::vector<std::string> *names;
  std::vector<c_device_entry> *entries;
};

BOOL CALLBACK on_device(LPGUID guid, LPCSTR description, LPCSTR, LPVOID found_) {
  auto *found = static_cast<c_found *>(found_);
  c_device_entry e;
  if (guid) {
    e.primary = false;
    e.guid = *guid;
  }
  found->names->push_back(description ? description : "");
  found->entries->push_back(e);
  return TRUE;
}

template <typename T>
void release(T *&p) {
  if (p) p->Release();
  p = nullptr;
}

// Bytes from `from` to `to` going forward around a ring of `size` bytes.
DWORD ring_distance(DWORD from, DWORD to, DWORD size) {
  return to >= from ? to - from : size - from + to;
}

class c_capture_input : public c_input {
 public:
  ~c_capture_input() override {
    if (buffer_) buffer_->Stop();
    release(buffer_);
    release(capture_);
  }

  bool start(const c_device_entry &device) {
    if (FAILED(DirectSoundCaptureCreate8(device.primary ? nullptr : &device.guid,
                                         &capture_, nullptr)))
      return false;
    WAVEFORMATEX f = pcm16_format();
    DSCBUFFERDESC desc{};
    desc.dwSize = sizeof desc;
    desc.dwBufferBytes = capture_ring_frames * frame_bytes16;
    desc.lpwfxFormat = &f;
    if (FAILED(capture_->CreateCaptureBuffer(&desc, &buffer_, nullptr))) return false;
    if (FAILED(buffer_->Start(DSCBSTART_LOOPING))) return false;
    DWORD captured = 0;
    return SUCCEEDED(buffer_->GetCurrentPosition(&captured, &read_));
  }

  // Everything up to the read cursor is safe to take.
  bool pump(c_core &core, c_recording &rec) override {
    DWORD ready = 0;
    if (FAILED(buffer_->GetCurrentPosition(nullptr, &ready))) return false;
    const DWORD size = capture_ring_frames * frame_bytes16;
    DWORD bytes = ring_distance(read_, ready, size);
    bytes -= bytes % frame_bytes16;
    if (bytes == 0) return true;
    void *p1 = nullptr, *p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    if (FAILED(buffer_->Lock(read_, bytes, &p1, &n1, &p2, &n2, 0))) return false;
    if (n1) core.record(rec, static_cast<const int16_t *>(p1), static_cast<int>(n1 / frame_bytes16));
    if (n2) core.record(rec, static_cast<const int16_t *>(p2), static_cast<int>(n2 / frame_bytes16));
    buffer_->Unlock(p1, n1, p2, n2);
    read_ = (read_ + bytes) % size;
    return true;
  }

 private:
  IDirectSoundCapture8 *capture_ = nullptr;
  IDirectSoundCaptureBuffer *buffer_ = nullptr;
  DWORD read_ = 0;
};

class c_dsound : public c_polling_backend {
 public:
  ~c_dsound() override { close(); }

  void list_drivers(std::vector<std::string> &outputs,
                    std::vector<std::string> &inputs) override {
    outputs.clear();
    inputs.clear();
    outputs_.clear();
    inputs_.clear();
    c_found out{&outputs, &outputs_}, in{&inputs, &inputs_};
    if (FAILED(DirectSoundEnumerateA(on_device, &out))) {
      outputs.clear();
      outputs_.clear();
    }
    if (FAILED(DirectSoundCaptureEnumerateA(on_device, &in))) {
      inputs.clear();
      inputs_.clear();
    }
  }

 protected:
  bool open_output(int driver) override {
    refresh();
    if (driver < 0 || driver >= static_cast<int>(outputs_.size())) return false;
    const c_device_entry &device = outputs_[driver];
    bool ok = SUCCEEDED(DirectSoundCreate8(device.primary ? nullptr : &device.guid,
                                           &sound_, nullptr)) &&
              SUCCEEDED(sound_->SetCooperativeLevel(GetDesktopWindow(), DSSCL_PRIORITY));
    WAVEFORMATEX f = pcm16_format();
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof desc;
    // Heard whichever window has the focus: the picture's, mostly.
    desc.dwFlags = DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_GLOBALFOCUS;
    desc.dwBufferBytes = play_ring_frames * frame_bytes16;
    desc.lpwfxFormat = &f;
    ok = ok && SUCCEEDED(sound_->CreateSoundBuffer(&desc, &buffer_, nullptr));
    ok = ok && clear(0, desc.dwBufferBytes) && SUCCEEDED(buffer_->Play(0, 0, DSBPLAY_LOOPING));
    DWORD play = 0, write = 0;
    ok = ok && SUCCEEDED(buffer_->GetCurrentPosition(&play, &write));
    if (!ok) {
      close_output();
      return false;
    }
    ring_ = c_wrapping_count(desc.dwBufferBytes, mix_rate * frame_bytes16);
    ring_.add(play, std::chrono::steady_clock::now());
    write_ = write;
    // The silence between the cursors is committed already: written.
    restart_output(ring_distance(play, write, desc.dwBufferBytes) / frame_bytes16);
    return true;
  }

  void close_output() override {
    if (buffer_) buffer_->Stop();
    release(buffer_);
    release(sound_);
  }

  // The play cursor, with the laps a late poll could not see taken from the
  // wall clock; the device has committed everything up to its write cursor,
  // so our data must go on beyond it (a ring the device laps plays what we
  // did not write: the cleared piece).
  bool read_output(c_device_reading &r) override {
    DWORD play = 0, write = 0;
    HRESULT hr = buffer_->GetCurrentPosition(&play, &write);
    if (hr == DSERR_BUFFERLOST) {
      if (FAILED(buffer_->Restore()) || FAILED(buffer_->Play(0, 0, DSBPLAY_LOOPING)))
        return false;
      hr = buffer_->GetCurrentPosition(&play, &write);
    }
    if (FAILED(hr)) return false;
    r.played = static_cast<int64_t>(ring_.add(play, r.at) / frame_bytes16);
    r.committed = ring_distance(play, write, ring_bytes) / frame_bytes16;
    // A device that commits far ahead needs more than the target queued.
    r.target = std::max<int64_t>(output_target_frames, r.committed + piece_frames);
    return true;
  }

  int write(const void *pcm16, int frames) override {
    const DWORD bytes = static_cast<DWORD>(frames * frame_bytes16);
    if (!put(write_, pcm16, bytes)) return -1;
    write_ = (write_ + bytes) % ring_bytes;
    return frames;
  }

  bool pass(int frames) override {
    write_ = (write_ + static_cast<DWORD>(frames * frame_bytes16)) % ring_bytes;
    return true;
  }

  // A piece beyond what we wrote is cleared, so that a late write makes the
  // device play silence rather than a stale piece.
  bool after_step(const c_device_step::c_outcome &outcome) override {
    if (outcome.late > 0) count_underrun();
    return clear(write_, piece_frames * frame_bytes16);
  }

  std::unique_ptr<c_input> open_input(int driver) override {
    refresh();
    if (driver < 0 || driver >= static_cast<int>(inputs_.size())) return nullptr;
    std::unique_ptr<c_capture_input> in(new c_capture_input);
    if (!in->start(inputs_[driver])) return nullptr;
    return in;
  }

 private:
  void refresh() {
    if (!outputs_.empty() && !inputs_.empty()) return;
    std::vector<std::string> o, i;
    list_drivers(o, i);
  }

  // Copies bytes into the ring at `at`, across its end if need be.
  bool put(DWORD at, const void *data, DWORD bytes) {
    void *p1 = nullptr, *p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    if (FAILED(buffer_->Lock(at, bytes, &p1, &n1, &p2, &n2, 0))) return false;
    std::memcpy(p1, data, n1);
    if (p2) std::memcpy(p2, static_cast<const char *>(data) + n1, n2);
    return SUCCEEDED(buffer_->Unlock(p1, n1, p2, n2));
  }

  bool clear(DWORD at, DWORD bytes) {
    void *p1 = nullptr, *p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    if (FAILED(buffer_->Lock(at, bytes, &p1, &n1, &p2, &n2, 0))) return false;
    std::memset(p1, 0, n1);
    if (p2) std::memset(p2, 0, n2);
    return SUCCEEDED(buffer_->Unlock(p1, n1, p2, n2));
  }

  static constexpr DWORD ring_bytes = play_ring_frames * frame_bytes16;

  std::vector<c_device_entry> outputs_, inputs_;
  IDirectSound8 *sound_ = nullptr;
  IDirectSoundBuffer *buffer_ = nullptr;
  c_wrapping_count ring_{ring_bytes, mix_rate * frame_bytes16}; // the play cursor
  DWORD write_ = 0;     // where our next frame goes, in bytes
};

}  // namespace

std::unique_ptr<c_backend> make_dsound_backend() {
  return std::unique_ptr<c_backend>(new c_dsound);
}

}  // namespace fsound
