// fsound.cpp - the FSOUND calls on samples, channels, the DSP unit and
// recording (lifecycle.cpp has set-up, start and stop, and information).
#include "api/fsound.h"

#include "api/flags.h"
#include "api/state.h"

#include <algorithm>
#include <memory>
#include <new>

namespace {

// Its address is the handle that FSOUND_DSP_GetFFTUnit hands out and the other two unit calls
// compare against; its contents are not read here.
FSOUND_DSPUNIT fft_unit{1};

}  // namespace

using namespace fsound;
using namespace fsound::api;

extern "C" {

// --- samples ----------------------------------------------------------------

FSOUND_SAMPLE *FSOUND_Sample_Alloc(int index, int length, unsigned int mode,
                                   int deffreq, int defvol, int defpan,
                                   int defpri) {
  using handle = FSOUND_SAMPLE *;
  if (!g.initialised) return fail<handle>(FMOD_ERR_UNINITIALIZED, nullptr);
  // Contradictory flags are refused here, because format_of would quietly settle them as 16 bits
  // or stereo.
  const bool both_widths = (mode & FSOUND_8BITS) && (mode & FSOUND_16BITS);
  const bool both_layouts = (mode & FSOUND_MONO) && (mode & FSOUND_STEREO);
  // Default volume, pan and priority share this range, both ends included.
  auto byte = [](int v) { return v >= 0 && v <= 255; };
  // Samples are not numbered here: every index is treated as unmanaged.
  if (index < FSOUND_UNMANAGED || length < 1 || length > (1 << 28) ||
      both_widths || both_layouts || !valid_rate(deffreq) || !byte(defvol) ||
      !byte(defpan) || !byte(defpri))
    return fail<handle>(FMOD_ERR_INVALID_PARAM, nullptr);
  std::shared_ptr<c_sample> s;
  try {
    // The sample data can be large, so running out of memory is caught here and becomes an error
    // code instead of an exception leaving a C interface.
    s = std::make_shared<c_sample>(static_cast<unsigned>(length), format_of(mode),
                                   sample_defaults{deffreq, defvol, defpan});
  } catch (const std::bad_alloc &) {
    return fail<handle>(FMOD_ERR_MEMORY, nullptr);
  }
  // The constructor is given only format and defaults, so the loop has to be set before the handle
  // goes out.
  s->set_loop(loop_of(mode));
  // The mode goes into the table unchanged, beside the sample, for FSOUND_Sample_GetMode to
  // return.
  return g.samples.add(c_sample_entry{s, mode, defpri});
}

void FSOUND_Sample_Free(FSOUND_SAMPLE *sptr) {
  if (!g.initialised) {
    fail(FMOD_ERR_UNINITIALIZED);
    return;
  }
  // This shared pointer keeps the sample alive to the end of the call, so the comparisons and the
  // raw pointer given to the core below stay valid whatever the others let go of.
  auto s = g.samples.find(sptr);
  if (!s) {
    fail(FMOD_ERR_INVALID_PARAM);
    return;
  }
  // Iterates over a copy: stop_recording erases from g.recordings, which would invalidate the
  // loop's iterators.
  auto recs = g.recordings;
  for (auto &r : recs)
    if (r->sample() == s) stop_recording(r);
  // The core is told before the table entry goes; from the erase on, the handle is no longer found
  // and calls with it report FMOD_ERR_INVALID_PARAM.
  g.core->release(s.get());
  g.samples.erase(sptr);
}

signed char FSOUND_Sample_SetMode(FSOUND_SAMPLE *sptr, unsigned int mode) {
  if (!g.initialised) return fail(FMOD_ERR_UNINITIALIZED);
  c_sample_entry *e = g.samples.find_entry(sptr);
  if (!e) return fail(FMOD_ERR_INVALID_PARAM);
  // Only the loop bits change; the format stays as allocated.
  e->mode = (e->mode & ~loop_bits) | (mode & loop_bits);
  // Works from the merged mode. A sample stored as 0x52 and given 0x1 becomes 0x51, loop off with
  // 16 bits and stereo kept; a mode without loop bits also turns looping off.
  e->sample->set_loop(loop_of(e->mode));
  return 1;
}

unsigned int FSOUND_Sample_GetMode(FSOUND_SAMPLE *sptr) {
  if (!g.initialised) return fail(FMOD_ERR_UNINITIALIZED, 0u);
  c_sample_entry *e = g.samples.find_entry(sptr);
  if (!e) return fail(FMOD_ERR_INVALID_PARAM, 0u);
  // Defaults are not filled in: a sample allocated with mode 0 reads 0 here, although it is 16-bit
  // stereo.
  return e->mode;
}

unsigned int FSOUND_Sample_GetLength(FSOUND_SAMPLE *sptr) {
  if (!g.initialised) return fail(FMOD_ERR_UNINITIALIZED, 0u);
  auto s = g.samples.find(sptr);
  if (!s) return fail(FMOD_ERR_INVALID_PARAM, 0u);
  return s->frames();
}

signed char FSOUND_Sample_GetDefaults(FSOUND_SAMPLE *sptr, int *deffreq,
                                      int *defvol, int *defpan, int *defpri) {
  if (!g.initialised) return fail(FMOD_ERR_UNINITIALIZED);
  c_sample_entry *e = g.samples.find_entry(sptr);
  if (!e) return fail(FMOD_ERR_INVALID_PARAM);
  const sample_defaults &d = e->sample->defaults();
  // Any of the four pointers may be null when the caller does not want that value.
  if (deffreq) *deffreq = d.rate;
  if (defvol) *defvol = d.volume;
  if (defpan) *defpan = d.pan;
  if (defpri) *defpri = e->priority;
  return 1;
}

// --- channels ---------------------------------------------------------------

int FSOUND_PlaySound(int channel, FSOUND_SAMPLE *sptr) {
  if (!g.initialised) return fail(FMOD_ERR_UNINITIALIZED, -1);
  // A backend that has died is reported as a play error here, where running() would report
  // FMOD_ERR_INIT.
  if (!g.backend->alive()) return fail(FMOD_ERR_PLAY, -1);
  auto s = g.samples.find(sptr);
  if (!s || (channel != FSOUND_FREE && !valid_channel(channel)))
    return fail(FMOD_ERR_INVALID_PARAM, -1);
  // FSOUND_FREE is this interface's number, so it is translated to the core's own marker for any
  // channel.
  int c = g.core->play(channel == FSOUND_FREE ? c_core::any_channel : channel, s);
  // A negative result means the core gave no channel.
  if (c < 0) return fail(FMOD_ERR_CHANNEL_ALLOC, -1);
  return c;
}

signed char FSOUND_StopSound(int channel) {
  if (!g.initialised) return fail(FMOD_ERR_UNINITIALIZED);
  // Tested before the range check, because FSOUND_ALL is -3, a command rather than a channel
  // index.
  if (channel == FSOUND_ALL) {
    g.core->stop_all();
    return 1;
  }
  if (!valid_channel(channel)) return fail(FMOD_ERR_INVALID_PARAM);
  g.core->stop(channel);
  return 1;
}

signed char FSOUND_SetFrequency(int channel, int freq) {
  // running() has already recorded the reason, so a plain 0 is enough and a second fail would
  // overwrite it.
  if (!running()) return 0;
  if (!valid_channel(channel) || !valid_rate(freq)) return fail(FMOD_ERR_INVALID_PARAM);
  // The core can refuse a channel and rate that are both in range; the caller sees the same error
  // code as for a bad argument.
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
  // A result of 0 can mean a failure, an idle channel or the very start of the sample; only a
  // failure records an error.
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
  // An idle channel is a success with both levels at zero, so a meter drops to nothing instead of
  // keeping its last reading.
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
  // There is one unit, so a handle is checked by address alone and never dereferenced.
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
  // Analysis being off is not an error: the caller gets null and the last error stays as it was.
  if (!g.core->analysis()) return nullptr;
  // Each call overwrites the same array, so a caller that compares two spectra must copy the first
  // one before asking again.
  g.core->spectrum(g.spectrum);
  return g.spectrum;
}

// --- recording --------------------------------------------------------------

int FSOUND_Record_GetNumDrivers(void) {
  // Makes this callable before FSOUND_Init: the lists are fetched on first use and then reused
  // until the output type changes.
  ensure_names();
  return static_cast<int>(g.names.inputs().size());
}

const char *FSOUND_Record_GetDriverName(int id) {
  ensure_names();
  if (id < 0 || id >= static_cast<int>(g.names.inputs().size()))
    return fail<const char *>(FMOD_ERR_INVALID_PARAM, nullptr);
  return g.names.inputs()[id];
}

signed char FSOUND_Record_SetDriver(int driver) {
  ensure_names();
  if (driver < 0 || driver >= static_cast<int>(g.names.inputs().size()))
    return fail(FMOD_ERR_INVALID_PARAM);
  // Only the index is kept; the device is opened by FSOUND_Record_StartSample. Changing it during
  // a recording affects the next start, and FSOUND_SetOutput puts it back to 0 when the type
  // changes.
  g.record_driver = driver;
  return 1;
}

int FSOUND_Record_GetDriver(void) { return g.record_driver; }

signed char FSOUND_Record_StartSample(FSOUND_SAMPLE *sptr, signed char loop) {
  if (!g.initialised) return fail(FMOD_ERR_UNINITIALIZED);
  if (!g.backend->alive()) return fail(FMOD_ERR_RECORD);
  auto s = g.samples.find(sptr);
  if (!s) return fail(FMOD_ERR_INVALID_PARAM);
  // Index 0 is stored even when no recording device is listed; 0 >= 0 then refuses the start
  // before the list is indexed below.
  if (g.record_driver >= static_cast<int>(g.names.inputs().size())) return fail(FMOD_ERR_RECORD);
  // A sample takes one recording at a time: a new start replaces the old.
  auto recs = g.recordings;
  // Walks a copy, as in FSOUND_Sample_Free, since stopping shrinks the shared list.
  for (auto &r : recs)
    if (r->sample() == s) stop_recording(r);
  // The recording keeps its own loop choice, separate from the loop bits the sample plays with.
  auto rec = std::make_shared<c_recording>(s, loop ? loop_mode::forward : loop_mode::off);
  // Attached before the device starts and detached again if it fails to, so the core is not left
  // holding a recording that no device feeds.
  g.core->attach(rec);
  result r = g.backend->start_record(rec, g.names.input(g.record_driver));
  if (r != result::ok) {
    g.core->detach(rec);
    return fail(error_code(r));
  }
  // Added only after a successful start, and at the end: the last entry is the one
  // FSOUND_Record_Stop and FSOUND_Record_GetPosition act on.
  g.recordings.push_back(rec);
  return 1;
}

signed char FSOUND_Record_Stop(void) {
  if (!g.initialised) return fail(FMOD_ERR_UNINITIALIZED);
  // Stops only the newest recording. With A started and then B, the first call ends B, the next
  // ends A, and a further one does nothing and still succeeds.
  if (!g.recordings.empty()) stop_recording(g.recordings.back());
  return 1;
}

int FSOUND_Record_GetPosition(void) {
  if (!g.initialised) return fail(FMOD_ERR_UNINITIALIZED, -1);
  // -1 rather than 0 when nothing records or the device failed, so that a
  // caller waiting for the first data does not wait forever.
  if (g.recordings.empty()) return fail(FMOD_ERR_RECORD, -1);
  auto &rec = *g.recordings.back();
  // A single recording can fail while the backend lives on, so both are checked.
  if (rec.failed() || !g.backend->alive()) return fail(FMOD_ERR_RECORD, -1);
  return rec.cursor();
}

}  // extern "C"
