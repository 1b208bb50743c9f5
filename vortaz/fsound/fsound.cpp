// fsound.cpp - the FSOUND calls on the core and its backends.
//
// Sections: state and errors; set-up; start and stop; information;
// samples; channels; DSP; recording; C++ test entry points.
//
// Handles are validated, never dereferenced: a sample handle is a number
// looked up in a table, so a stale, doubled or null handle is an error
// code, not a use-after-free. A channel handle is the channel's index.
#include "fsound.h"

#include "backend.h"
#include "core.h"
#include "fsound_testing.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstdint>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <vector>

struct FSOUND_DSPUNIT {
  int id;
};

namespace {

using fsound::c_backend;
using fsound::c_core;
using fsound::c_recording;
using fsound::c_sample;
using fsound::loop_mode;
using fsound::result;

// --- state and errors -------------------------------------------------------

// A sample as the caller made it: the mode bits it asked for are handed
// back as given, whatever the core made of them.
struct c_sample_entry {
  std::shared_ptr<c_sample> sample;
  unsigned mode;
  int priority;
};

void shut_down();

// The backend is declared after the core so that even the members' own
// destruction stops its threads before the core goes.
struct c_state {
  ~c_state() { shut_down(); }

  int output = FSOUND_OUTPUT_DSOUND;
  int driver = 0;
  int mixer = FSOUND_MIXER_AUTODETECT;
  int record_driver = 0;
  bool names_known = false;
  std::vector<const char *> outputs, inputs;
  // The devices behind those names, as the user saw them listed.
  std::vector<fsound::c_device> output_devices, input_devices;

  bool initialised = false;
  bool exit_hook = false;
  std::unique_ptr<c_core> core;
  std::unique_ptr<c_backend> backend;
  std::map<uintptr_t, c_sample_entry> samples;
  uintptr_t next_sample = 1;
  std::vector<std::shared_ptr<c_recording>> recordings; // started last at back
  float spectrum[FSOUND_SPECTRUM_SIZE] = {};
};

c_state g;
FSOUND_DSPUNIT fft_unit{1};
std::atomic<int> last_error{FMOD_ERR_NONE};

template <typename T>
T fail(int code, T result) {
  last_error.store(code);
  return result;
}
signed char fail(int code) { return fail<signed char>(code, 0); }

int error_code(result r) {
  switch (r) {
    case result::ok:
      return FMOD_ERR_NONE;
    case result::not_open:
      return FMOD_ERR_UNINITIALIZED;
    case result::device_failed:
      return FMOD_ERR_INIT;
    case result::record_failed:
      return FMOD_ERR_RECORD;
  }
  return FMOD_ERR_INIT;
}

constexpr unsigned loop_bits = FSOUND_LOOP_OFF | FSOUND_LOOP_NORMAL | FSOUND_LOOP_BIDI;

// A bidirectional loop plays as a forward one; FSOUND_LOOP_OFF wins.
loop_mode loop_of(unsigned mode) {
  return (mode & (FSOUND_LOOP_NORMAL | FSOUND_LOOP_BIDI)) && !(mode & FSOUND_LOOP_OFF)
             ? loop_mode::forward
             : loop_mode::off;
}

// 16 bits and stereo unless the mode asks for 8 bits or mono.
fsound::sample_format format_of(unsigned mode) {
  const bool bits16 = !(mode & FSOUND_8BITS) || (mode & FSOUND_16BITS);
  const bool stereo = !(mode & FSOUND_MONO) || (mode & FSOUND_STEREO);
  const bool is_unsigned = (mode & FSOUND_UNSIGNED) && !(mode & FSOUND_SIGNED);
  using fsound::encoding;
  fsound::sample_format f;
  f.values = bits16 ? (is_unsigned ? encoding::unsigned16 : encoding::signed16)
                    : (is_unsigned ? encoding::unsigned8 : encoding::signed8);
  f.channels = stereo ? 2 : 1;
  return f;
}

// Driver names outlive every list they were in: the set-up dialogs print
// them long after asking, and a name must not dangle because the output
// type or the server's list changed in between.
const char *intern(const std::string &name) {
  static std::set<std::string> names;
  return names.insert(name).first->c_str();
}

std::unique_ptr<c_backend> make_backend(int output) {
  switch (output) {
    case FSOUND_OUTPUT_NOSOUND:
      return fsound::make_nosound_backend();
    case FSOUND_OUTPUT_NOSOUND_NONREALTIME:
      return fsound::make_nonrealtime_backend();
    default:
#ifdef _WIN32
      return fsound::make_windows_backend(output);
#else
      return fsound::make_pulse_backend();
#endif
  }
}

void refresh_names(c_backend &backend) {
  backend.list_drivers(g.output_devices, g.input_devices);
  g.outputs.clear();
  g.inputs.clear();
  for (auto &d : g.output_devices) g.outputs.push_back(intern(d.name));
  for (auto &d : g.input_devices) g.inputs.push_back(intern(d.name));
  g.names_known = true;
}

// Lists come from the running backend, or from a short-lived one before
// FSOUND_Init; they are asked for once per output type, since the dialogs
// ask for the count before every entry.
void ensure_names() {
  if (g.names_known) return;
  if (g.backend) {
    refresh_names(*g.backend);
  } else {
    auto probe = make_backend(g.output);
    refresh_names(*probe);
  }
}

// Running and with a live device; sets the error otherwise.
bool running() {
  if (!g.initialised) return fail(FMOD_ERR_UNINITIALIZED, false);
  if (!g.backend->alive()) return fail(FMOD_ERR_INIT, false);
  return true;
}

c_sample_entry *find_entry(FSOUND_SAMPLE *handle) {
  auto bits = reinterpret_cast<uintptr_t>(handle);
  if (!handle || (bits & 15) != 0) return nullptr;
  auto it = g.samples.find(bits >> 4);
  if (it == g.samples.end()) return nullptr;
  return &it->second;
}

std::shared_ptr<c_sample> find_sample(FSOUND_SAMPLE *handle) {
  c_sample_entry *e = find_entry(handle);
  return e ? e->sample : nullptr;
}

bool valid_channel(int channel) {
  return channel >= 0 && channel < g.core->channel_count();
}

void stop_recording(const std::shared_ptr<c_recording> &rec) {
  g.backend->stop_record(rec);
  g.core->detach(rec);
  g.recordings.erase(std::remove(g.recordings.begin(), g.recordings.end(), rec),
                     g.recordings.end());
}

bool valid_rate(int hz) { return hz >= 100 && hz <= 705600; }

// The backend's threads stop first; after that nothing touches the core.
void shut_down() {
  if (!g.initialised) return;
  g.backend->close();
  if (g.backend->left_running()) {
    // A hung device's thread may still wake up in the backend and mix
    // the core: both stay for it, never freed.
    g.backend.release();
    g.core.release();
  }
  g.recordings.clear();
  g.samples.clear();
  g.backend.reset();
  g.core.reset();
  g.initialised = false;
}

// A program may end without FSOUND_Close (ESC in a set-up menu calls
// exit). Registered at the first FSOUND_Init, this runs before the
// destructors of everything built before it, the layer's state included,
// and after the program's own exit hooks, which may still close the layer.
void shut_down_at_exit() { shut_down(); }

}  // namespace

extern "C" {

// --- set-up -----------------------------------------------------------------

float FSOUND_GetVersion(void) { return FSOUND_VERSION; }

signed char FSOUND_SetOutput(int outputtype) {
  if (g.initialised) return fail(FMOD_ERR_BUSY);
  switch (outputtype) {
    case FSOUND_OUTPUT_NOSOUND:
    case FSOUND_OUTPUT_WINMM:
    case FSOUND_OUTPUT_DSOUND:
    case FSOUND_OUTPUT_NOSOUND_NONREALTIME:
      break;
    default:
      return fail(FMOD_ERR_INVALID_PARAM);
  }
  if (outputtype != g.output) {
    g.output = outputtype;
    g.names_known = false;
    g.driver = 0;
    g.record_driver = 0;
  }
  return 1;
}

signed char FSOUND_SetDriver(int driver) {
  if (g.initialised) return fail(FMOD_ERR_BUSY);
  ensure_names();
  if (driver < 0 || driver >= static_cast<int>(g.outputs.size()))
    return fail(FMOD_ERR_INVALID_PARAM);
  g.driver = driver;
  return 1;
}

signed char FSOUND_SetMixer(int mixer) {
  if (g.initialised) return fail(FMOD_ERR_BUSY);
  if (mixer < FSOUND_MIXER_AUTODETECT || mixer > FSOUND_MIXER_QUALITY_MMXP6)
    return fail(FMOD_ERR_INVALID_PARAM);
  g.mixer = mixer;
  return 1;
}

// --- start and stop ---------------------------------------------------------

signed char FSOUND_Init(int mixrate, int maxsoftwarechannels, unsigned int flags) {
  if (g.initialised) return fail(FMOD_ERR_BUSY);
  // The mixer runs at one rate; channels may play at any rate on it.
  if (mixrate != fsound::mix_rate || maxsoftwarechannels < 1 ||
      maxsoftwarechannels > 4096)
    return fail(FMOD_ERR_INVALID_PARAM);
  auto backend = make_backend(g.output);
  // The devices as listed to the user, not listed again: a list in a new
  // order would put another device under the index chosen.
  if (!g.names_known) refresh_names(*backend);
  if (g.driver >= static_cast<int>(g.outputs.size())) return fail(FMOD_ERR_INIT);
  std::unique_ptr<c_core> core(new c_core(maxsoftwarechannels));
  core->set_accurate_levels((flags & FSOUND_INIT_ACCURATEVULEVELS) != 0);
  result r = backend->open(g.output_devices[g.driver], *core);
  if (r != result::ok) return fail(error_code(r));
  if (!g.exit_hook) g.exit_hook = std::atexit(shut_down_at_exit) == 0;
  g.backend = std::move(backend);
  g.core = std::move(core);
  // Automatic choices resolve to the one mixer there is: floating point.
  if (g.mixer == FSOUND_MIXER_AUTODETECT || g.mixer == FSOUND_MIXER_QUALITY_AUTODETECT)
    g.mixer = FSOUND_MIXER_QUALITY_FPU;
  g.initialised = true;
  return 1;
}

void FSOUND_Close(void) { shut_down(); }

signed char FSOUND_Update(void) {
  if (!running()) return 0;
  result r = g.backend->update();
  if (r != result::ok) return fail(error_code(r));
  return 1;
}

// --- information ------------------------------------------------------------

int FSOUND_GetError(void) { return last_error.load(); }
int FSOUND_GetOutput(void) { return g.output; }
int FSOUND_GetDriver(void) { return g.driver; }
int FSOUND_GetMixer(void) { return g.mixer; }
int FSOUND_GetOutputRate(void) { return g.initialised ? fsound::mix_rate : 0; }

int FSOUND_GetNumDrivers(void) {
  ensure_names();
  return static_cast<int>(g.outputs.size());
}

const char *FSOUND_GetDriverName(int id) {
  ensure_names();
  if (id < 0 || id >= static_cast<int>(g.outputs.size()))
    return fail<const char *>(FMOD_ERR_INVALID_PARAM, nullptr);
  return g.outputs[id];
}

// --- samples ----------------------------------------------------------------

FSOUND_SAMPLE *FSOUND_Sample_Alloc(int index, int length, unsigned int mode,
                                   int deffreq, int defvol, int defpan,
                                   int defpri) {
  using handle = FSOUND_SAMPLE *;
  if (!g.initialised) return fail<handle>(FMOD_ERR_UNINITIALIZED, nullptr);
  const bool both_widths = (mode & FSOUND_8BITS) && (mode & FSOUND_16BITS);
  const bool both_layouts = (mode & FSOUND_MONO) && (mode & FSOUND_STEREO);
  auto byte = [](int v) { return v >= 0 && v <= 255; };
  // Samples are not numbered here: every index is treated as unmanaged.
  if (index < FSOUND_UNMANAGED || length < 1 || length > (1 << 28) ||
      both_widths || both_layouts || !valid_rate(deffreq) || !byte(defvol) ||
      !byte(defpan) || !byte(defpri))
    return fail<handle>(FMOD_ERR_INVALID_PARAM, nullptr);
  std::shared_ptr<c_sample> s;
  try {
    s = std::make_shared<c_sample>(static_cast<unsigned>(length), format_of(mode),
                                   fsound::sample_defaults{deffreq, defvol, defpan});
  } catch (const std::bad_alloc &) {
    return fail<handle>(FMOD_ERR_MEMORY, nullptr);
  }
  s->set_loop(loop_of(mode));
  uintptr_t id = g.next_sample++;
  g.samples[id] = c_sample_entry{s, mode, defpri};
  return reinterpret_cast<FSOUND_SAMPLE *>(id << 4);
}

void FSOUND_Sample_Free(FSOUND_SAMPLE *sptr) {
  if (!g.initialised) {
    fail(FMOD_ERR_UNINITIALIZED);
    return;
  }
  auto s = find_sample(sptr);
  if (!s) {
    fail(FMOD_ERR_INVALID_PARAM);
    return;
  }
  auto recs = g.recordings;
  for (auto &r : recs)
    if (r->sample() == s) stop_recording(r);
  g.core->release(s.get());
  g.samples.erase(reinterpret_cast<uintptr_t>(sptr) >> 4);
}

signed char FSOUND_Sample_SetMode(FSOUND_SAMPLE *sptr, unsigned int mode) {
  if (!g.initialised) return fail(FMOD_ERR_UNINITIALIZED);
  c_sample_entry *e = find_entry(sptr);
  if (!e) return fail(FMOD_ERR_INVALID_PARAM);
  // Only the loop bits change; the format stays as allocated.
  e->mode = (e->mode & ~loop_bits) | (mode & loop_bits);
  e->sample->set_loop(loop_of(e->mode));
  return 1;
}

unsigned int FSOUND_Sample_GetMode(FSOUND_SAMPLE *sptr) {
  if (!g.initialised) return fail(FMOD_ERR_UNINITIALIZED, 0u);
  c_sample_entry *e = find_entry(sptr);
  if (!e) return fail(FMOD_ERR_INVALID_PARAM, 0u);
  return e->mode;
}

unsigned int FSOUND_Sample_GetLength(FSOUND_SAMPLE *sptr) {
  if (!g.initialised) return fail(FMOD_ERR_UNINITIALIZED, 0u);
  auto s = find_sample(sptr);
  if (!s) return fail(FMOD_ERR_INVALID_PARAM, 0u);
  return s->frames();
}

signed char FSOUND_Sample_GetDefaults(FSOUND_SAMPLE *sptr, int *deffreq,
                                      int *defvol, int *defpan, int *defpri) {
  if (!g.initialised) return fail(FMOD_ERR_UNINITIALIZED);
  c_sample_entry *e = find_entry(sptr);
  if (!e) return fail(FMOD_ERR_INVALID_PARAM);
  const fsound::sample_defaults &d = e->sample->defaults();
  if (deffreq) *deffreq = d.rate;
  if (defvol) *defvol = d.volume;
  if (defpan) *defpan = d.pan;
  if (defpri) *defpri = e->priority;
  return 1;
}

// --- channels ---------------------------------------------------------------

int FSOUND_PlaySound(int channel, FSOUND_SAMPLE *sptr) {
  if (!g.initialised) return fail(FMOD_ERR_UNINITIALIZED, -1);
  if (!g.backend->alive()) return fail(FMOD_ERR_PLAY, -1);
  auto s = find_sample(sptr);
  if (!s || (channel != FSOUND_FREE && !valid_channel(channel)))
    return fail(FMOD_ERR_INVALID_PARAM, -1);
  int c = g.core->play(channel == FSOUND_FREE ? c_core::any_channel : channel, s);
  if (c < 0) return fail(FMOD_ERR_CHANNEL_ALLOC, -1);
  return c;
}

signed char FSOUND_StopSound(int channel) {
  if (!g.initialised) return fail(FMOD_ERR_UNINITIALIZED);
  if (channel == FSOUND_ALL) {
    g.core->stop_all();
    return 1;
  }
  if (!valid_channel(channel)) return fail(FMOD_ERR_INVALID_PARAM);
  g.core->stop(channel);
  return 1;
}

signed char FSOUND_SetFrequency(int channel, int freq) {
  if (!running()) return 0;
  if (!valid_channel(channel) || !valid_rate(freq)) return fail(FMOD_ERR_INVALID_PARAM);
  if (!g.core->set_frequency(channel, freq)) return fail(FMOD_ERR_INVALID_PARAM);
  return 1;
}

int FSOUND_GetFrequency(int channel) {
  if (!g.initialised) return fail(FMOD_ERR_UNINITIALIZED, 0);
  if (!valid_channel(channel)) return fail(FMOD_ERR_INVALID_PARAM, 0);
  return g.core->frequency(channel);
}

signed char FSOUND_IsPlaying(int channel) {
  if (!g.initialised) return fail(FMOD_ERR_UNINITIALIZED);
  if (!valid_channel(channel)) return fail(FMOD_ERR_INVALID_PARAM);
  return g.core->playing(channel) ? 1 : 0;
}

unsigned int FSOUND_GetCurrentPosition(int channel) {
  if (!running()) return 0;
  if (!valid_channel(channel)) return fail(FMOD_ERR_INVALID_PARAM, 0u);
  // What is heard now, so that the distance a caller steers between this
  // and the recording cursor is the delay a listener hears.
  if (!g.core->playing(channel)) return 0u;
  return g.core->audible_position(channel);
}

signed char FSOUND_GetCurrentLevels(int channel, float *l, float *r) {
  if (!running()) return 0;
  if (!valid_channel(channel) || !l || !r) return fail(FMOD_ERR_INVALID_PARAM);
  if (!g.core->playing(channel)) {
    *l = *r = 0;
    return 1;
  }
  g.core->levels(channel, *l, *r);
  return 1;
}

// --- DSP --------------------------------------------------------------------

FSOUND_DSPUNIT *FSOUND_DSP_GetFFTUnit(void) {
  if (!g.initialised) return fail<FSOUND_DSPUNIT *>(FMOD_ERR_UNINITIALIZED, nullptr);
  return &fft_unit;
}

signed char FSOUND_DSP_SetActive(FSOUND_DSPUNIT *unit, signed char active) {
  if (!g.initialised) return fail(FMOD_ERR_UNINITIALIZED);
  if (unit != &fft_unit) return fail(FMOD_ERR_INVALID_PARAM);
  g.core->set_analysis(active != 0);
  return 1;
}

signed char FSOUND_DSP_GetActive(FSOUND_DSPUNIT *unit) {
  if (!g.initialised) return fail(FMOD_ERR_UNINITIALIZED);
  if (unit != &fft_unit) return fail(FMOD_ERR_INVALID_PARAM);
  return g.core->analysis() ? 1 : 0;
}

// The mixer thread publishes each analysis lock-free; the copy into the
// one array handed out is made here, on the caller's thread, so the caller
// may read it in place while the mixer goes on.
float *FSOUND_DSP_GetSpectrum(void) {
  if (!running()) return nullptr;
  if (!g.core->analysis()) return nullptr;
  g.core->spectrum(g.spectrum);
  return g.spectrum;
}

// --- recording --------------------------------------------------------------

int FSOUND_Record_GetNumDrivers(void) {
  ensure_names();
  return static_cast<int>(g.inputs.size());
}

const char *FSOUND_Record_GetDriverName(int id) {
  ensure_names();
  if (id < 0 || id >= static_cast<int>(g.inputs.size()))
    return fail<const char *>(FMOD_ERR_INVALID_PARAM, nullptr);
  return g.inputs[id];
}

signed char FSOUND_Record_SetDriver(int driver) {
  ensure_names();
  if (driver < 0 || driver >= static_cast<int>(g.inputs.size()))
    return fail(FMOD_ERR_INVALID_PARAM);
  g.record_driver = driver;
  return 1;
}

int FSOUND_Record_GetDriver(void) { return g.record_driver; }

signed char FSOUND_Record_StartSample(FSOUND_SAMPLE *sptr, signed char loop) {
  if (!g.initialised) return fail(FMOD_ERR_UNINITIALIZED);
  if (!g.backend->alive()) return fail(FMOD_ERR_RECORD);
  auto s = find_sample(sptr);
  if (!s) return fail(FMOD_ERR_INVALID_PARAM);
  if (g.record_driver >= static_cast<int>(g.inputs.size())) return fail(FMOD_ERR_RECORD);
  // A sample takes one recording at a time: a new start replaces the old.
  auto recs = g.recordings;
  for (auto &r : recs)
    if (r->sample() == s) stop_recording(r);
  auto rec = std::make_shared<c_recording>(s, loop ? loop_mode::forward : loop_mode::off,
                                           g.record_driver);
  g.core->attach(rec);
  result r = g.backend->start_record(rec, g.input_devices[g.record_driver]);
  if (r != result::ok) {
    g.core->detach(rec);
    return fail(error_code(r));
  }
  g.recordings.push_back(rec);
  return 1;
}

signed char FSOUND_Record_Stop(void) {
  if (!g.initialised) return fail(FMOD_ERR_UNINITIALIZED);
  if (!g.recordings.empty()) stop_recording(g.recordings.back());
  return 1;
}

int FSOUND_Record_GetPosition(void) {
  if (!g.initialised) return fail(FMOD_ERR_UNINITIALIZED, -1);
  // -1 rather than 0 when nothing records or the device failed, so that a
  // caller waiting for the first data does not wait forever.
  if (g.recordings.empty()) return fail(FMOD_ERR_RECORD, -1);
  auto &rec = *g.recordings.back();
  if (rec.failed() || !g.backend->alive()) return fail(FMOD_ERR_RECORD, -1);
  return rec.cursor();
}

}  // extern "C"

// --- C++ test entry points --------------------------------------------------

namespace fsound {

std::vector<uint8_t> sample_bytes(FSOUND_SAMPLE *sample) {
  if (!g.initialised) return {};
  auto s = find_sample(sample);
  if (!s) return {};
  return g.core->copy_bytes(*s);
}

std::vector<int16_t> sample_frames(FSOUND_SAMPLE *sample, unsigned frame,
                                   unsigned count) {
  if (!g.initialised) return {};
  auto s = find_sample(sample);
  if (!s) return {};
  return g.core->copy_frames(*s, frame, count);
}

bool sample_write(FSOUND_SAMPLE *sample, unsigned frame, const int16_t *frames,
                  size_t count) {
  if (!g.initialised) return false;
  auto s = find_sample(sample);
  if (!s || frame > s->frames() || count > s->frames() - frame) return false;
  g.core->write_frames(*s, frame, frames, count);
  return true;
}

int record_position(FSOUND_SAMPLE *sample) {
  if (!g.initialised) return -1;
  auto s = find_sample(sample);
  for (auto &r : g.recordings)
    if (s && r->sample() == s && !r->failed()) return r->cursor();
  return -1;
}

unsigned playback_underruns() {
  return g.initialised ? g.backend->underruns() : 0;
}

uint64_t frames_mixed() { return g.initialised ? g.core->frames_mixed() : 0; }

unsigned playback_waits() { return g.initialised ? g.core->waits() : 0; }

}  // namespace fsound
