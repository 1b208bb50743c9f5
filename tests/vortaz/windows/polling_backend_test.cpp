// The device thread of the Windows backends with a device double: a device
// that hangs in a call must not hang the program's calls. A hung thread is
// left with its device and core, as the layer leaves them. And the real
// DirectSound and WinMM backends, under Wine, opening a device by the id
// its list gave it, and telling why one that is not there fails. And the
// DirectSound capture input with a capture-buffer double whose cursor
// stands still, as Wine's buffer whose thread ended at its start.
#include "backends/windows/dsound_capture.h"
#include "backends/windows/polling_backend.h"
#include "backends/windows/wave_position.h"

#include "api/fsound.h"
#include "console_redirect.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <ostream>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono;
using fsound::c_core;
using fsound::c_input;
using fsound::c_recording;
using fsound::c_sample;
using fsound::hang_bound;
using fsound::result;

// Blocks the calling device thread for good, as a driver that never answers.
void hang() {
  for (;;) std::this_thread::sleep_for(hours(1));
}

struct c_counts {
  std::atomic<int> output_pumps{0}, input_pumps{0};
  std::atomic<bool> hang_output{false}, hang_input{false};
  // Every reading of each device's count restarts it.
  std::atomic<bool> restarting{false};
};

class c_input_double : public c_input {
 public:
  explicit c_input_double(c_counts &counts) : counts_(counts) {}
  bool pump(c_core &, c_recording &) override {
    if (counts_.hang_input.load()) hang();
    restarted = counts_.restarting.load();
    ++counts_.input_pumps;
    return true;
  }

 private:
  c_counts &counts_;
};

class c_device_double : public fsound::c_polling_backend {
 public:
  explicit c_device_double(c_counts &counts) : counts_(counts) {}
  ~c_device_double() override { close(); }
  void list_drivers(std::vector<fsound::c_listed_device> &outputs,
                    std::vector<fsound::c_listed_device> &inputs) override {
    outputs = {{"out", "0"}};
    inputs = {{"in", "0"}};
  }

 protected:
  bool open_output(const fsound::c_listed_device &, std::string &) override { return true; }
  void close_output() override {}
  bool read_output(fsound::c_device_reading &r) override {
    if (counts_.hang_output.load()) hang();
    ++counts_.output_pumps;
    r.target = fsound::piece_frames;
    r.restarted = counts_.restarting.load();
    return true;
  }
  int write(const void *, int frames) override { return frames; }
  bool played_without_us(int) override { return true; }
  std::unique_ptr<c_input> open_input(const fsound::c_listed_device &, std::string &) override {
    return std::unique_ptr<c_input>(new c_input_double(counts_));
  }

 private:
  c_counts &counts_;
};

// Runs `call` on a thread of its own; false when it has not returned
// within 10 times the device thread's bound (then it is left running: it
// must hold nothing of the caller's stack).
bool returns_in_bound(const std::function<void()> &call) {
  auto done = std::async(std::launch::async, call);
  const bool returned = done.wait_for(10 * hang_bound) == std::future_status::ready;
  if (!returned) std::thread([d = std::move(done)]() mutable { d.wait(); }).detach();
  return returned;
}

// Waits (bounded) until `count` has grown past `from`.
bool pumped(const std::atomic<int> &count, int from) {
  const auto until = steady_clock::now() + 10 * hang_bound;
  while (count.load() <= from && steady_clock::now() < until)
    std::this_thread::sleep_for(milliseconds(5));
  return count.load() > from;
}

std::shared_ptr<c_recording> a_recording() {
  return std::make_shared<c_recording>(std::make_shared<c_sample>(4410, fsound::sample_format{}),
                                       fsound::loop_mode::forward);
}

TEST(polling_backend, HealthyDeviceStopsItsThreadOnClose) {
  c_counts counts;
  c_core core(4);
  c_device_double device(counts);
  ASSERT_EQ(device.open({"out", "0"}, core), result::ok);
  auto rec = a_recording();
  ASSERT_EQ(device.start_record(rec, {"in", "0"}), result::ok);
  ASSERT_TRUE(pumped(counts.input_pumps, 0));
  device.stop_record(rec);
  device.close();
  EXPECT_FALSE(device.left_running());
  const int after = counts.output_pumps.load();
  std::this_thread::sleep_for(milliseconds(50));
  EXPECT_EQ(counts.output_pumps.load(), after) << "the thread pumps on after close";
  EXPECT_GT(after, 0);
}

// A device whose count restarts at every reading is told once per device,
// naming it, however many readings restart it.
TEST(polling_backend, ARestartedCountIsToldOncePerDevice) {
  c_counts counts;
  counts.restarting.store(true);
  c_core core(4);
  c_device_double device(counts);
  captured_stderr err;
  ASSERT_EQ(device.open({"out", "0"}, core), result::ok);
  auto rec = a_recording();
  ASSERT_EQ(device.start_record(rec, {"in", "0"}), result::ok);
  ASSERT_TRUE(pumped(counts.input_pumps, 10));
  ASSERT_TRUE(pumped(counts.output_pumps, 10));
  device.stop_record(rec);
  device.close();
  const std::string told = std::string(": ") + fsound::count_restarted_text + "\n";
  EXPECT_EQ(err.text(), "fsound: playback on \"out\" (0)" + told + "fsound: recording from \"in\" (0)" + told);
}

struct hang_case {
  const char *where;
  std::atomic<bool> c_counts::*flag;
  std::atomic<int> c_counts::*pumps;
};

void PrintTo(const hang_case &c, std::ostream *os) { *os << c.where; }

class hung_device : public ::testing::TestWithParam<hang_case> {};

// The hung thread keeps the counts, the core and the double: they are never
// freed, as the layer leaves a hung backend and its core.
TEST_P(hung_device, CallsGiveUpWithinTheBound) {
  const hang_case &c = GetParam();
  auto *counts = new c_counts;
  auto *core = new c_core(4);
  auto *device = new c_device_double(*counts);
  ASSERT_EQ(device->open({"out", "0"}, *core), result::ok);
  auto rec = a_recording();
  ASSERT_EQ(device->start_record(rec, {"in", "0"}), result::ok);
  ASSERT_TRUE(pumped((*counts).*c.pumps, 0));
  ((*counts).*c.flag).store(true);
  std::this_thread::sleep_for(milliseconds(50)); // the thread is stuck by now

  EXPECT_TRUE(returns_in_bound([=] { device->stop_record(rec); })) << "stop_record hung";
  EXPECT_FALSE(device->alive());
  EXPECT_EQ(device->start_record(a_recording(), {"in", "0"}), result::record_failed);
  EXPECT_TRUE(returns_in_bound([=] { device->close(); })) << "close hung";
  EXPECT_TRUE(device->left_running());
  EXPECT_TRUE(returns_in_bound([=] { device->close(); })) << "a second close hung";
  // The hung thread still uses the backend: it cannot open again.
  const int pumps = ((*counts).*c.pumps).load();
  ((*counts).*c.flag).store(false);
  EXPECT_EQ(device->open({"out", "0"}, *core), result::device_failed);
  std::this_thread::sleep_for(milliseconds(50));
  EXPECT_EQ(((*counts).*c.pumps).load(), pumps) << "a second device thread runs";
}

INSTANTIATE_TEST_SUITE_P(
    in, hung_device,
    ::testing::Values(hang_case{"output", &c_counts::hang_output, &c_counts::output_pumps},
                      hang_case{"input", &c_counts::hang_input, &c_counts::input_pumps}),
    [](const ::testing::TestParamInfo<hang_case> &info) { return std::string(info.param.where); });

// A device id from no list: the backend opens nothing else in its place,
// fails, and says on standard error which device and why, in the API's
// own terms.
struct missing_case {
  int output;
  const char *id;
  const char *why; // a regular expression
};

void PrintTo(const missing_case &c, std::ostream *os) { *os << c.output << " " << c.id; }

class missing_device : public ::testing::TestWithParam<missing_case> {};

TEST_P(missing_device, OpenFailsAndSaysWhy) {
  const missing_case &c = GetParam();
  c_core core(4);
  auto backend = fsound::make_windows_backend(c.output);
  captured_stderr err;
  EXPECT_EQ(backend->open({"Gone", c.id}, core), result::device_failed);
  backend->close();
  const std::string line = std::string("fsound: playback on \"Gone\" \\(") +
                           std::regex_replace(c.id, std::regex("[{}()]"), "\\$&") +
                           "\\) failed: " + c.why + "\n";
  EXPECT_TRUE(std::regex_match(err.text(), std::regex(line))) << err.text();
}

INSTANTIATE_TEST_SUITE_P(
    real, missing_device,
    ::testing::Values(
        missing_case{FSOUND_OUTPUT_WINMM, "99", "waveOutOpen: MMRESULT 2( \\(.+\\))?"},
        missing_case{FSOUND_OUTPUT_WINMM, "Speakers", "not a WinMM device id"},
        missing_case{FSOUND_OUTPUT_DSOUND, "{0D1E2F3A-4B5C-6D7E-8F90-A1B2C3D4E5F6}",
                     "DirectSoundCreate8: HRESULT 0x8[0-9A-F]{7}"},
        missing_case{FSOUND_OUTPUT_DSOUND, "Speakers", "not a DirectSound device id"}),
    [](const ::testing::TestParamInfo<missing_case> &info) {
      return std::string(info.param.output == FSOUND_OUTPUT_WINMM ? "WinMM" : "DirectSound") +
             (info.param.id[0] == 'S' ? "NotAnId" : "NoSuchDevice");
    });

// Every device a list gives opens by the id that list gave it: the GUID
// or WinMM id read back from the list's text is the device's own.
class listed_devices : public ::testing::TestWithParam<int> {};

TEST_P(listed_devices, EachOpensByTheIdItsListGave) {
  auto backend = fsound::make_windows_backend(GetParam());
  std::vector<fsound::c_listed_device> outputs, inputs;
  backend->list_drivers(outputs, inputs);
  // Wine lists devices only with a sound server (on_sound_server.sh).
  if (outputs.empty() && !std::getenv("VORTAZ_SOUND_SERVER_UP"))
    GTEST_SKIP() << "no sound server, so no device";
  EXPECT_FALSE(inputs.empty());
  // DirectSound's primary device has no GUID; the others do.
  EXPECT_TRUE(std::any_of(outputs.begin(), outputs.end(), [](const fsound::c_listed_device &d) {
    return !d.id.empty();
  }));
  for (const auto &out : outputs) {
    c_core core(4);
    captured_stderr err;
    ASSERT_EQ(backend->open(out, core), result::ok) << out.name << " " << out.id << ": " << err.text();
    for (const auto &in : inputs) {
      auto rec = a_recording();
      core.attach(rec);
      EXPECT_EQ(backend->start_record(rec, in), result::ok) << in.name << " " << in.id << ": " << err.text();
      backend->stop_record(rec);
      core.detach(rec);
    }
    backend->close();
    EXPECT_EQ(err.text(), "");
  }
}

INSTANTIATE_TEST_SUITE_P(real, listed_devices,
                         ::testing::Values(FSOUND_OUTPUT_WINMM, FSOUND_OUTPUT_DSOUND),
                         [](const ::testing::TestParamInfo<int> &info) {
                           return std::string(info.param == FSOUND_OUTPUT_WINMM ? "WinMM" : "DirectSound");
                         });

// A capture buffer double: its read cursor moves 10 ms at each of its
// first readings (less than the recording's ring, which then holds all of
// it), or never, as a Wine buffer whose thread ended before it began.
class c_capture_double : public IDirectSoundCaptureBuffer {
 public:
  explicit c_capture_double(bool moves) : moves_left_(moves ? 4 : 0) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void **out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
  HRESULT STDMETHODCALLTYPE GetCaps(LPDSCBCAPS) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetCurrentPosition(LPDWORD captured, LPDWORD read) override {
    if (moves_left_ > 0) {
      --moves_left_;
      cursor_ = (cursor_ + 441 * fsound::frame_bytes16) % ring_bytes;
    }
    if (captured) *captured = cursor_;
    if (read) *read = cursor_;
    return DS_OK;
  }
  HRESULT STDMETHODCALLTYPE GetFormat(LPWAVEFORMATEX, DWORD, LPDWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetStatus(LPDWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Initialize(LPDIRECTSOUNDCAPTURE, LPCDSCBUFFERDESC) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Lock(DWORD at, DWORD bytes, LPVOID *p1, LPDWORD n1, LPVOID *p2,
                                 LPDWORD n2, DWORD) override {
    handed += static_cast<int>(bytes / fsound::frame_bytes16);
    const DWORD first = std::min(bytes, ring_bytes - at);
    *p1 = ring_.data() + at;
    *n1 = first;
    *p2 = bytes > first ? ring_.data() : nullptr;
    *n2 = bytes - first;
    return DS_OK;
  }
  HRESULT STDMETHODCALLTYPE Start(DWORD) override {
    started = true;
    return DS_OK;
  }
  HRESULT STDMETHODCALLTYPE Stop() override {
    started = false;
    return DS_OK;
  }
  HRESULT STDMETHODCALLTYPE Unlock(LPVOID, DWORD, LPVOID, DWORD) override { return DS_OK; }

  static constexpr DWORD ring_bytes = fsound::capture_ring_frames * fsound::frame_bytes16;
  ULONG refs = 1;  // the maker's reference, handed to the input
  int handed = 0;  // frames taken by Lock
  bool started = false;

 private:
  int moves_left_;
  DWORD cursor_ = 0;
  std::vector<char> ring_ = std::vector<char>(ring_bytes, 1);
};

struct stall_case {
  const char *name;
  std::vector<bool> moving;  // whether each buffer made in turn moves
  int remade;                // how many times a buffer is made again
};

void PrintTo(const stall_case &c, std::ostream *os) { *os << c.name; }

class capture_stall : public ::testing::TestWithParam<stall_case> {};

// A buffer that has not moved within the bound of its start is released
// and made again, with one line on standard error each time; one that
// moves is kept, and one that never moves is made again only so often.
TEST_P(capture_stall, StandingCursorMakesTheBufferAgain) {
  const stall_case &c = GetParam();
  const milliseconds bound(200);
  std::vector<std::unique_ptr<c_capture_double>> made;
  auto make = [&](IDirectSoundCaptureBuffer *&buffer) {
    const bool moves = made.size() < c.moving.size() ? c.moving[made.size()] : c.moving.back();
    made.emplace_back(new c_capture_double(moves));
    buffer = made.back().get();
    return DS_OK;
  };
  const std::string label = "recording from \"Stuck\" ({0D1E2F3A-4B5C-6D7E-8F90-A1B2C3D4E5F6})";
  c_core core(4);
  auto rec = a_recording();
  core.attach(rec);
  captured_stderr err;
  std::string why;
  std::unique_ptr<c_input> input = fsound::make_capture_input(make, label, bound, why);
  ASSERT_TRUE(input) << why;
  // Until the buffers the case makes are there (bounded), then for three
  // bounds more, in which no other may come.
  auto pump_until = [&](steady_clock::time_point until, std::size_t buffers) {
    while (made.size() < buffers && steady_clock::now() < until) {
      ASSERT_TRUE(input->pump(core, *rec)) << input->why;
      std::this_thread::sleep_for(milliseconds(5));
    }
  };
  pump_until(steady_clock::now() + 10 * (fsound::capture_remakes + 1) * bound, 1 + c.remade);
  pump_until(steady_clock::now() + 3 * bound, made.size() + 1);
  ASSERT_EQ(int(made.size()), 1 + c.remade);
  for (std::size_t k = 0; k + 1 < made.size(); ++k) {
    EXPECT_EQ(made[k]->refs, 0u) << "buffer " << k << " is still held";
    EXPECT_FALSE(made[k]->started) << "buffer " << k << " still runs";
    EXPECT_EQ(made[k]->handed, 0) << "buffer " << k;
  }
  EXPECT_TRUE(made.back()->started);
  EXPECT_EQ(made.back()->refs, 1u);
  // The last buffer's data, all of it, and only that, went to the recording.
  const bool data = c.moving[std::min(made.size(), c.moving.size()) - 1];
  EXPECT_EQ(made.back()->handed > 0, data);
  EXPECT_EQ(rec->cursor(), made.back()->handed);
  std::string lines;
  for (int k = 0; k < c.remade; ++k)
    lines += "fsound: " + label + ": no data 0.2 s after the start, capture buffer made again\n";
  EXPECT_EQ(err.text(), lines);
  input.reset();
  EXPECT_EQ(made.back()->refs, 0u);
  EXPECT_FALSE(made.back()->started);
  core.detach(rec);
}

INSTANTIATE_TEST_SUITE_P(
    dsound, capture_stall,
    ::testing::Values(stall_case{"Moving", {true}, 0},
                      stall_case{"StuckThenMoving", {false, true}, 1},
                      stall_case{"NeverMoving", {false}, fsound::capture_remakes}),
    [](const ::testing::TestParamInfo<stall_case> &info) { return std::string(info.param.name); });

// waveOut's 32-bit position in each unit a driver may answer in, kept as
// a 64-bit count of frames: across the wrap of the byte count (2^30
// frames, 6 h 46 min) and of the others, and across a change of unit.
TEST(wave_position, CountsFramesAcrossTheWrapInEveryUnit) {
  struct position_case {
    const char *name;
    UINT unit;
    DWORD first, second;
    int64_t frames;  // from the first reading to the second
  };
  const position_case cases[] = {
      {"bytes", TIME_BYTES, 4000, 4000 + 4 * 441, 441},
      {"bytes across the wrap", TIME_BYTES, 0xffffff00u, 0x00000100u, 0x200 / 4},
      {"samples", TIME_SAMPLES, 100, 541, 441},
      {"samples across the wrap", TIME_SAMPLES, 0xffffffffu, 440, 441},
      {"milliseconds", TIME_MS, 1000, 1010, 441},
      {"milliseconds across the wrap", TIME_MS, 0xfffffffbu, 5, 441},
  };
  const auto t0 = steady_clock::now();
  for (const auto &c : cases) {
    fsound::c_wave_position position;
    MMTIME t{};
    t.wType = c.unit;
    t.u.cb = c.first;  // one DWORD for each unit
    int64_t first = 0, second = 0;
    ASSERT_TRUE(position.frames(t, t0, first)) << c.name;
    t.u.cb = c.second;
    ASSERT_TRUE(position.frames(t, t0 + milliseconds(10), second)) << c.name;
    EXPECT_EQ(second - first, c.frames) << c.name;
  }
  // A driver that changes its unit: the count goes on from the frames
  // counted so far, and says it restarted.
  {
    fsound::c_wave_position changing;
    struct reading {
      UINT unit;
      DWORD value;
      int64_t frames;
      bool restarted;
    };
    const reading readings[] = {
        {TIME_BYTES, 4000, 0, false},
        {TIME_BYTES, 4000 + 4 * 441, 441, false},
        {TIME_SAMPLES, 123456, 441, true},
        {TIME_SAMPLES, 123456 + 441, 882, false},
        {TIME_SAMPLES, 0, 882, true},  // and back to 0
        {TIME_SAMPLES, 441, 1323, false},
    };
    int ms = 0;
    for (const auto &r : readings) {
      MMTIME t{};
      t.wType = r.unit;
      t.u.cb = r.value;
      int64_t frames = -1;
      ASSERT_TRUE(changing.frames(t, t0 + milliseconds(ms), frames));
      EXPECT_EQ(frames, r.frames) << "reading " << ms / 10;
      EXPECT_EQ(changing.restarted(), r.restarted) << "reading " << ms / 10;
      ms += 10;
    }
  }
  fsound::c_wave_position position;
  MMTIME smpte{};
  smpte.wType = TIME_SMPTE;
  int64_t frames = 0;
  EXPECT_FALSE(position.frames(smpte, t0, frames)) << "a unit it cannot count in";
}

}  // namespace
