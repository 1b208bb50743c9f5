/*
 * Answers the sound layer's C calls from a script and records them as text, so that a test can
 * compare what the code under test asked for. The calls share one set of globals: reset() renews
 * them, answers() lets the test change the script, and record() adds its line before the answer is
 * worked out, so that refused calls show too. Calls that set something do not change what later
 * queries answer. The globals have no lock, so the calls belong on one thread.
 */
#include "fsound_double.h"

#include "fsound/api/fsound_names.h"

#include <cstdio>
#include <sstream>

namespace fsound_double {
namespace {

script current;
std::vector<std::string> made;
std::string mirror_path;
bool recording = true;

// Fake handles: addresses of these objects, never dereferenced by the code
// under test.
char sample_slots[16];
// Handles given out since reset(). Freeing a sample does not lower it, so no slot is given out
// twice between resets.
int samples_given = 0;
char fft_unit;

FSOUND_SAMPLE *sample_handle(int i) { return reinterpret_cast<FSOUND_SAMPLE *>(&sample_slots[i]); }

std::string text_of(int v) { return std::to_string(v); }
std::string text_of(unsigned int v) { return std::to_string(v); }
std::string text_of(FSOUND_SAMPLE *s) { return name_of(s); }
std::string text_of(FSOUND_DSPUNIT *u) {
  return u == reinterpret_cast<FSOUND_DSPUNIT *>(&fft_unit) ? "fft" : u ? "unit?" : "null";
}

// Ends the recursion below and serves calls without arguments. It has to stand before the template
// that calls it.
void join(std::ostringstream &) {}
// Writes one argument and passes on the rest: for channel 3 and the first sample "3", then ", " as
// one argument remains, then "sample1".
template <typename First, typename... Rest>
void join(std::ostringstream &out, First first, Rest... rest) {
  out << text_of(first);
  if (sizeof...(rest) > 0) out << ", ";
  join(out, rest...);
}

template <typename... Args>
void record(const char *name, Args... args) {
  // Leaves before the stream and strings are built, so that nothing is allocated. The mirror file
  // gets no line then either.
  if (!recording) return;
  std::ostringstream out;
  out << name << '(';
  join(out, args...);
  out << ')';
  made.push_back(out.str());
  // Opened and closed for each line, so that the lines are in the file even if the process ends
  // abruptly. If it cannot be opened, the call is still in the list.
  if (!mirror_path.empty()) {
    if (FILE *f = std::fopen(mirror_path.c_str(), "ab")) {
      std::fprintf(f, "%s\n", made.back().c_str());
      std::fclose(f);
    }
  }
}

// Gives the front answer and drops it unless it is the last: {1, 2} answers 1, 2, 2 and so on. The
// list must hold at least one entry, since front() is undefined on an empty one.
template <typename T>
T next_of(std::deque<T> &answers) {
  T value = answers.front();
  if (answers.size() > 1) answers.pop_front();
  return value;
}

signed char flag(bool ok) { return ok ? 1 : 0; }

// The pointer leads into the script's own string, so it holds only until the test changes that
// list or calls reset().
const char *name_at(const std::vector<std::string> &names, int i) {
  return i >= 0 && i < static_cast<int>(names.size()) ? names[i].c_str() : nullptr;
}

}  // namespace

script &answers() { return current; }
std::vector<std::string> &calls() { return made; }

std::vector<std::string> state_calls() {
  std::vector<std::string> kept;
  // "Get" anywhere in the text drops a call; rfind from position 0 matches only at the start.
  for (const auto &c : made)
    if (c.find("Get") == std::string::npos && c.rfind("FSOUND_Update", 0) != 0) kept.push_back(c);
  return kept;
}

void reset() {
  current = script{};
  made.clear();
  mirror_path.clear();
  recording = true;
  // The next allocation starts at the first slot again, so a handle kept from before the reset
  // prints like a new one.
  samples_given = 0;
}

void record_calls(bool on) { recording = on; }

void mirror_calls_to(const std::string &path) { mirror_path = path; }

// Finds the slot by address and counts from one: slot 0 prints as "sample1", slot 15 as
// "sample16". A pointer to none of the slots prints as "sample?".
std::string name_of(const FSOUND_SAMPLE *sample) {
  if (!sample) return "null";
  for (int i = 0; i < 16; ++i)
    if (sample == sample_handle(i)) return "sample" + std::to_string(i + 1);
  return "sample?";
}

}  // namespace fsound_double

using fsound_double::current;
using fsound_double::record;

extern "C" {

float FSOUND_GetVersion(void) {
  record("FSOUND_GetVersion");
  return current.version;
}
signed char FSOUND_SetOutput(int outputtype) {
  record("FSOUND_SetOutput", outputtype);
  return 1;
}
signed char FSOUND_SetDriver(int driver) {
  record("FSOUND_SetDriver", driver);
  return 1;
}
signed char FSOUND_SetMixer(int mixer) {
  record("FSOUND_SetMixer", mixer);
  return 1;
}
signed char FSOUND_Init(int mixrate, int maxsoftwarechannels, unsigned int flags) {
  record("FSOUND_Init", mixrate, maxsoftwarechannels, flags);
  return fsound_double::flag(current.init_ok);
}
void FSOUND_Close(void) { record("FSOUND_Close"); }
signed char FSOUND_Update(void) {
  record("FSOUND_Update");
  return 1;
}
int FSOUND_GetError(void) {
  record("FSOUND_GetError");
  return current.error;
}
int FSOUND_GetOutput(void) {
  record("FSOUND_GetOutput");
  return current.output;
}
int FSOUND_GetDriver(void) {
  record("FSOUND_GetDriver");
  return current.driver;
}
int FSOUND_GetMixer(void) {
  record("FSOUND_GetMixer");
  return current.mixer;
}
int FSOUND_GetOutputRate(void) {
  record("FSOUND_GetOutputRate");
  return 44100;
}
int FSOUND_GetNumDrivers(void) {
  record("FSOUND_GetNumDrivers");
  return static_cast<int>(current.driver_names.size());
}
const char *FSOUND_GetDriverName(int id) {
  record("FSOUND_GetDriverName", id);
  return fsound_double::name_at(current.driver_names, id);
}
FSOUND_SAMPLE *FSOUND_Sample_Alloc(int index, int length, unsigned int mode, int deffreq,
                                   int defvol, int defpan, int defpri) {
  record("FSOUND_Sample_Alloc", index, length, mode, deffreq, defvol, defpan, defpri);
  using namespace fsound_double;
  // Once sixteen handles are out, further requests get null until reset(). A refusal leaves the
  // counter alone, so the next sample given out has the next number.
  if (!current.sample_alloc_ok || samples_given == 16) return nullptr;
  return sample_handle(samples_given++);
}
void FSOUND_Sample_Free(FSOUND_SAMPLE *sptr) { record("FSOUND_Sample_Free", sptr); }
signed char FSOUND_Sample_SetMode(FSOUND_SAMPLE *sptr, unsigned int mode) {
  record("FSOUND_Sample_SetMode", sptr, mode);
  return fsound_double::flag(sptr != nullptr);
}
unsigned int FSOUND_Sample_GetMode(FSOUND_SAMPLE *sptr) {
  record("FSOUND_Sample_GetMode", sptr);
  return 0;
}
unsigned int FSOUND_Sample_GetLength(FSOUND_SAMPLE *sptr) {
  record("FSOUND_Sample_GetLength", sptr);
  return 0;
}
signed char FSOUND_Sample_GetDefaults(FSOUND_SAMPLE *sptr, int *, int *, int *, int *) {
  record("FSOUND_Sample_GetDefaults", sptr);
  return 0;
}
int FSOUND_PlaySound(int channel, FSOUND_SAMPLE *sptr) {
  record("FSOUND_PlaySound", channel, sptr);
  return current.play_channel;
}
signed char FSOUND_StopSound(int channel) {
  record("FSOUND_StopSound", channel);
  return 1;
}
signed char FSOUND_SetFrequency(int channel, int freq) {
  record("FSOUND_SetFrequency", channel, freq);
  return 1;
}
int FSOUND_GetFrequency(int channel) {
  record("FSOUND_GetFrequency", channel);
  return current.frequency;
}
signed char FSOUND_IsPlaying(int channel) {
  record("FSOUND_IsPlaying", channel);
  return 1;
}
unsigned int FSOUND_GetCurrentPosition(int channel) {
  record("FSOUND_GetCurrentPosition", channel);
  // Each query uses up a scripted position, so an extra read in the code under test shifts what
  // later reads see.
  return fsound_double::next_of(current.play_positions);
}
signed char FSOUND_GetCurrentLevels(int channel, float *l, float *r) {
  record("FSOUND_GetCurrentLevels", channel);
  // Taken before the check, so a scripted failure uses up an entry as well; it leaves *l and *r
  // untouched.
  const auto levels = fsound_double::next_of(current.levels);
  if (!current.levels_ok) return 0;
  *l = levels.first;
  *r = levels.second;
  return 1;
}
FSOUND_DSPUNIT *FSOUND_DSP_GetFFTUnit(void) {
  record("FSOUND_DSP_GetFFTUnit");
  return reinterpret_cast<FSOUND_DSPUNIT *>(&fsound_double::fft_unit);
}
signed char FSOUND_DSP_SetActive(FSOUND_DSPUNIT *unit, signed char active) {
  record("FSOUND_DSP_SetActive", unit, static_cast<int>(active));
  return 1;
}
signed char FSOUND_DSP_GetActive(FSOUND_DSPUNIT *unit) {
  record("FSOUND_DSP_GetActive", unit);
  return 1;
}
float *FSOUND_DSP_GetSpectrum(void) {
  record("FSOUND_DSP_GetSpectrum");
  // The test's own array, not a copy, so it has to outlive its use by the code under test.
  return current.spectrum;
}
int FSOUND_Record_GetNumDrivers(void) {
  record("FSOUND_Record_GetNumDrivers");
  return static_cast<int>(current.record_driver_names.size());
}
const char *FSOUND_Record_GetDriverName(int id) {
  record("FSOUND_Record_GetDriverName", id);
  return fsound_double::name_at(current.record_driver_names, id);
}
// The layer's own names for the drivers (fsound_names.h): a layer that
// has none, as NoSound. Not recorded: the program asks them only to match
// names and to see feedback, which the end-to-end tests cover.
const char *fsound_driver_identity(int id) {
  return fsound_double::name_at(current.driver_names, id) ? "" : nullptr;
}
const char *fsound_record_driver_identity(int id) {
  return fsound_double::name_at(current.record_driver_names, id) ? "" : nullptr;
}
const char *fsound_record_driver_monitor_of(int) { return nullptr; }
signed char FSOUND_Record_SetDriver(int driver) {
  record("FSOUND_Record_SetDriver", driver);
  return fsound_double::flag(current.record_set_driver_ok);
}
int FSOUND_Record_GetDriver(void) {
  record("FSOUND_Record_GetDriver");
  return current.record_driver;
}
signed char FSOUND_Record_StartSample(FSOUND_SAMPLE *sptr, signed char loop) {
  record("FSOUND_Record_StartSample", sptr, static_cast<int>(loop));
  return fsound_double::flag(current.record_start_ok);
}
signed char FSOUND_Record_Stop(void) {
  record("FSOUND_Record_Stop");
  return 1;
}
int FSOUND_Record_GetPosition(void) {
  record("FSOUND_Record_GetPosition");
  return fsound_double::next_of(current.record_positions);
}

}  // extern "C"
