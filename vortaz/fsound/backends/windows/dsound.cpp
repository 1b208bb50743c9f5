// dsound.cpp - DirectSound: playback into a looping secondary buffer,
// recording from a looping DirectSound capture buffer. Drivers come from
// DirectSoundEnumerate and DirectSoundCaptureEnumerate, in their order
// (the primary driver first, as Windows lists it).
//
// Both buffers are rings polled by the device thread: playback writes
// ahead of the device's write cursor up to the output target, and clears
// a piece beyond what it wrote, so that a late write makes the device play
// silence rather than a stale piece, and the channels skip what it played.
#include "backends/windows/dsound_capture.h"
#include "backends/windows/polling_backend.h"

#include <dsound.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

namespace fsound {

namespace {

constexpr int play_ring_frames = 200 * mix_rate / 1000;
constexpr DWORD capture_ring_bytes = capture_ring_frames * frame_bytes16;
// Left alone behind the capture cursor after a lap: a period of Windows'
// audio, which the device may write while we read.
constexpr DWORD capture_guard_bytes = 20 * mix_rate / 1000 * frame_bytes16;

// A device's id is its GUID as text; the primary device, which Windows
// lists without one, has an empty id.
std::string guid_text(const GUID &g) {
  char t[40];
  std::snprintf(t, sizeof t, "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned long>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1],
                g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return t;
}

// The GUID an id names, or null for the primary device; false when the id
// is no GUID at all.
bool guid_of(const std::string &id, GUID &g, const GUID *&which) {
  which = nullptr;
  if (id.empty()) return true;
  unsigned long d1 = 0;
  unsigned d2 = 0, d3 = 0, b[8] = {};
  if (std::sscanf(id.c_str(), "{%8lx-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x}", &d1, &d2, &d3, &b[0],
                  &b[1], &b[2], &b[3], &b[4], &b[5], &b[6], &b[7]) != 11)
    return false;
  g.Data1 = static_cast<DWORD>(d1);
  g.Data2 = static_cast<WORD>(d2);
  g.Data3 = static_cast<WORD>(d3);
  for (int i = 0; i < 8; ++i) g.Data4[i] = static_cast<BYTE>(b[i]);
  which = &g;
  return true;
}

BOOL CALLBACK on_device(LPGUID guid, LPCSTR description, LPCSTR, LPVOID found) {
  static_cast<std::vector<c_listed_device> *>(found)->push_back(
      {description ? description : "", guid ? guid_text(*guid) : ""});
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
  c_capture_input(capture_buffer_maker make, const std::string &label,
                  std::chrono::milliseconds stall_bound)
      : make_(std::move(make)), label_(label), stall_bound_(stall_bound) {}
  ~c_capture_input() override { drop(); }

  bool start() {
    HRESULT hr = make_(buffer_);
    if (FAILED(hr)) return failed("CreateCaptureBuffer", hr);
    hr = buffer_->Start(DSCBSTART_LOOPING);
    if (FAILED(hr)) return failed("Start", hr);
    DWORD captured = 0;
    hr = buffer_->GetCurrentPosition(&captured, &read_);
    if (FAILED(hr)) return failed("GetCurrentPosition", hr);
    started_ = std::chrono::steady_clock::now();
    moved_ = false;
    laps_ = new_laps();
    return true;
  }

  // Everything up to the read cursor is safe to take; what the device
  // wrote over while the poll was held up is dropped (c_capture_ring).
  bool pump(c_core &core, c_recording &rec) override {
    DWORD writing = 0, ready = 0;
    const HRESULT hr = buffer_->GetCurrentPosition(&writing, &ready);
    if (FAILED(hr)) return failed("GetCurrentPosition", hr);
    if (!moved_ && ready == read_) return stalled() ? remake() : true;
    moved_ = true;
    uint64_t from = read_;
    const auto bytes = static_cast<DWORD>(
        laps_.readable(from, writing, ready, std::chrono::steady_clock::now()));
    read_ = static_cast<DWORD>(from);
    restarted = restarted || laps_.restarted();
    if (bytes == 0) return true;
    void *p1 = nullptr, *p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    const HRESULT locked = buffer_->Lock(read_, bytes, &p1, &n1, &p2, &n2, 0);
    if (FAILED(locked)) return failed("Lock", locked);
    if (n1) core.record(rec, static_cast<const int16_t *>(p1), static_cast<int>(n1 / frame_bytes16));
    if (n2) core.record(rec, static_cast<const int16_t *>(p2), static_cast<int>(n2 / frame_bytes16));
    buffer_->Unlock(p1, n1, p2, n2);
    read_ = (read_ + bytes) % capture_ring_bytes;
    return true;
  }

 private:
  bool failed(const char *call, HRESULT hr) {
    why = hresult_text(call, hr);
    return false;
  }

  // A buffer's cursor counted from its start.
  static c_capture_ring new_laps() {
    return c_capture_ring(capture_ring_bytes, frame_bytes16, mix_rate * frame_bytes16,
                          capture_guard_bytes);
  }

  bool stalled() const {
    return remakes_ < capture_remakes && std::chrono::steady_clock::now() - started_ >= stall_bound_;
  }

  // The buffer's thread is gone, or never ran: a new buffer has its own.
  bool remake() {
    drop();
    ++remakes_;
    char text[80];
    std::snprintf(text, sizeof text, "no data %g s after the start, capture buffer made again",
                  std::chrono::duration<double>(stall_bound_).count());
    tell(label_, text);
    return start();
  }

  void drop() {
    if (buffer_) buffer_->Stop();
    release(buffer_);
  }

  const capture_buffer_maker make_;
  const std::string label_;
  const std::chrono::milliseconds stall_bound_;
  IDirectSoundCaptureBuffer *buffer_ = nullptr;
  DWORD read_ = 0;
  std::chrono::steady_clock::time_point started_;
  bool moved_ = false;  // the read cursor has moved since the start
  int remakes_ = 0;
  c_capture_ring laps_ = new_laps();
};

class c_dsound : public c_polling_backend {
 public:
  ~c_dsound() override { close(); }

  void list_drivers(std::vector<c_listed_device> &outputs, std::vector<c_listed_device> &inputs) override {
    outputs.clear();
    inputs.clear();
    if (FAILED(DirectSoundEnumerateA(on_device, &outputs))) outputs.clear();
    if (FAILED(DirectSoundCaptureEnumerateA(on_device, &inputs))) inputs.clear();
  }

 protected:
  bool open_output(const c_listed_device &output, std::string &why) override {
    GUID guid{};
    const GUID *device = nullptr;
    if (!guid_of(output.id, guid, device)) {
      why = "not a DirectSound device id";
      return false;
    }
    // The first call that failed, in its own terms.
    auto check = [&why](HRESULT hr, const char *call) {
      if (FAILED(hr) && why.empty()) why = hresult_text(call, hr);
      return SUCCEEDED(hr);
    };
    bool ok = check(DirectSoundCreate8(device, &sound_, nullptr), "DirectSoundCreate8") &&
              check(sound_->SetCooperativeLevel(GetDesktopWindow(), DSSCL_PRIORITY),
                    "SetCooperativeLevel");
    WAVEFORMATEX f = pcm16_format();
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof desc;
    // Heard whichever window has the focus: the picture's, mostly.
    desc.dwFlags = DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_GLOBALFOCUS;
    desc.dwBufferBytes = play_ring_frames * frame_bytes16;
    desc.lpwfxFormat = &f;
    ok = ok && check(sound_->CreateSoundBuffer(&desc, &buffer_, nullptr), "CreateSoundBuffer");
    if (ok && !clear(0, desc.dwBufferBytes)) {
      why = output_why_;
      ok = false;
    }
    ok = ok && check(buffer_->Play(0, 0, DSBPLAY_LOOPING), "Play");
    DWORD play = 0, write = 0;
    ok = ok && check(buffer_->GetCurrentPosition(&play, &write), "GetCurrentPosition");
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
    const char *call = "GetCurrentPosition";
    HRESULT hr = buffer_->GetCurrentPosition(&play, &write);
    if (hr == DSERR_BUFFERLOST) {
      call = "Restore";
      hr = buffer_->Restore();
      if (SUCCEEDED(hr)) {
        call = "Play";
        hr = buffer_->Play(0, 0, DSBPLAY_LOOPING);
      }
      if (SUCCEEDED(hr)) {
        call = "GetCurrentPosition";
        hr = buffer_->GetCurrentPosition(&play, &write);
      }
    }
    if (FAILED(hr)) {
      output_why_ = hresult_text(call, hr);
      return false;
    }
    r.played = static_cast<int64_t>(ring_.add(play, r.at) / frame_bytes16);
    r.restarted = ring_.restarted();
    r.ring = play_ring_frames;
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

  bool played_without_us(int frames) override {
    write_ = (write_ + static_cast<DWORD>(frames * frame_bytes16)) % ring_bytes;
    return true;
  }

  // A piece beyond what we wrote is cleared, so that a late write makes the
  // device play silence rather than a stale piece.
  bool after_step(const c_device_step::c_outcome &outcome) override {
    if (outcome.played_without_us > 0) count_underrun();
    return clear(write_, piece_frames * frame_bytes16);
  }

  std::unique_ptr<c_input> open_input(const c_listed_device &input, std::string &why) override {
    GUID guid{};
    const GUID *device = nullptr;
    if (!guid_of(input.id, guid, device)) {
      why = "not a DirectSound device id";
      return nullptr;
    }
    IDirectSoundCapture8 *made = nullptr;
    const HRESULT hr = DirectSoundCaptureCreate8(device, &made, nullptr);
    if (FAILED(hr)) {
      why = hresult_text("DirectSoundCaptureCreate8", hr);
      return nullptr;
    }
    // Held by the input's maker, released after its last buffer.
    std::shared_ptr<IDirectSoundCapture8> capture(made, [](IDirectSoundCapture8 *c) { c->Release(); });
    auto make = [capture](IDirectSoundCaptureBuffer *&buffer) {
      WAVEFORMATEX f = pcm16_format();
      DSCBUFFERDESC desc{};
      desc.dwSize = sizeof desc;
      desc.dwBufferBytes = capture_ring_frames * frame_bytes16;
      desc.lpwfxFormat = &f;
      return capture->CreateCaptureBuffer(&desc, &buffer, nullptr);
    };
    return make_capture_input(make, device_label("recording from", input), capture_stall_bound, why);
  }

 private:
  // Copies bytes into the ring at `at`, across its end if need be, or
  // clears them when data is null; a failure is kept in output_why_.
  bool put(DWORD at, const void *data, DWORD bytes) {
    void *p1 = nullptr, *p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    HRESULT hr = buffer_->Lock(at, bytes, &p1, &n1, &p2, &n2, 0);
    if (FAILED(hr)) {
      output_why_ = hresult_text("Lock", hr);
      return false;
    }
    if (data) {
      std::memcpy(p1, data, n1);
      if (p2) std::memcpy(p2, static_cast<const char *>(data) + n1, n2);
    } else {
      std::memset(p1, 0, n1);
      if (p2) std::memset(p2, 0, n2);
    }
    hr = buffer_->Unlock(p1, n1, p2, n2);
    if (FAILED(hr)) output_why_ = hresult_text("Unlock", hr);
    return SUCCEEDED(hr);
  }

  bool clear(DWORD at, DWORD bytes) { return put(at, nullptr, bytes); }

  static constexpr DWORD ring_bytes = play_ring_frames * frame_bytes16;

  IDirectSound8 *sound_ = nullptr;
  IDirectSoundBuffer *buffer_ = nullptr;
  c_wrapping_count ring_{ring_bytes, mix_rate * frame_bytes16}; // the play cursor
  DWORD write_ = 0;     // where our next frame goes, in bytes
};

}  // namespace

std::unique_ptr<c_input> make_capture_input(capture_buffer_maker make, const std::string &label,
                                            std::chrono::milliseconds stall_bound, std::string &why) {
  std::unique_ptr<c_capture_input> in(new c_capture_input(std::move(make), label, stall_bound));
  if (!in->start()) {
    why = in->why;
    return nullptr;
  }
  return in;
}

std::unique_ptr<c_backend> make_dsound_backend() {
  return std::unique_ptr<c_backend>(new c_dsound);
}

}  // namespace fsound
