// lifecycle.cpp - set-up, start and stop, and information: the FSOUND
// calls around the sound system's life, and the state they share.
#include "api/flags.h"
#include "api/state.h"

#include <algorithm>
#include <cstdlib>

namespace fsound {
namespace api {

c_state g;
std::atomic<int> last_error{FMOD_ERR_NONE};

namespace {

std::unique_ptr<c_backend> make_backend(int output) {
  switch (output) {
    case FSOUND_OUTPUT_NOSOUND:
      return make_nosound_backend();
    case FSOUND_OUTPUT_NOSOUND_NONREALTIME:
      return make_nonrealtime_backend();
    default:
#ifdef _WIN32
      return make_windows_backend(output);
#else
      return make_pulse_backend();
#endif
  }
}

// A program may end without FSOUND_Close (ESC in a set-up menu calls
// exit). Registered at the first FSOUND_Init, this runs before the
// destructors of everything built before it, the layer's state included,
// and after the program's own exit hooks, which may still close the layer.
void shut_down_at_exit() { shut_down(); }

}  // namespace

// Lists come from the running backend, or from a short-lived one before
// FSOUND_Init; they are asked for once per output type, since the dialogs
// ask for the count before every entry.
void ensure_names() {
  if (g.names.known()) return;
  if (g.backend) {
    g.names.refresh(*g.backend);
  } else {
    auto probe = make_backend(g.output);
    g.names.refresh(*probe);
  }
}

bool running() {
  if (!g.initialised) return fail(FMOD_ERR_UNINITIALIZED, false);
  if (!g.backend->alive()) return fail(FMOD_ERR_INIT, false);
  return true;
}

void stop_recording(const std::shared_ptr<c_recording> &rec) {
  g.backend->stop_record(rec);
  g.core->detach(rec);
  g.recordings.erase(std::remove(g.recordings.begin(), g.recordings.end(), rec),
                     g.recordings.end());
}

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

}  // namespace api
}  // namespace fsound

using namespace fsound;
using namespace fsound::api;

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
    g.names.forget();
    g.driver = 0;
    g.record_driver = 0;
  }
  return 1;
}

signed char FSOUND_SetDriver(int driver) {
  if (g.initialised) return fail(FMOD_ERR_BUSY);
  ensure_names();
  if (driver < 0 || driver >= static_cast<int>(g.names.outputs().size()))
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
  if (mixrate != mix_rate || maxsoftwarechannels < 1 ||
      maxsoftwarechannels > 4096)
    return fail(FMOD_ERR_INVALID_PARAM);
  auto backend = make_backend(g.output);
  // The devices as listed to the user, not listed again: a list in a new
  // order would put another device under the index chosen.
  if (!g.names.known()) g.names.refresh(*backend);
  if (g.driver >= static_cast<int>(g.names.outputs().size())) return fail(FMOD_ERR_INIT);
  std::unique_ptr<c_core> core(new c_core(maxsoftwarechannels));
  core->set_accurate_levels((flags & FSOUND_INIT_ACCURATEVULEVELS) != 0);
  result r = backend->open(g.names.output(g.driver), *core);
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
int FSOUND_GetOutputRate(void) { return g.initialised ? mix_rate : 0; }

int FSOUND_GetNumDrivers(void) {
  ensure_names();
  return static_cast<int>(g.names.outputs().size());
}

const char *FSOUND_GetDriverName(int id) {
  ensure_names();
  if (id < 0 || id >= static_cast<int>(g.names.outputs().size()))
    return fail<const char *>(FMOD_ERR_INVALID_PARAM, nullptr);
  return g.names.outputs()[id];
}

}  // extern "C"
