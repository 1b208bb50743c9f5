// The set-up dialogs of c_driver: output type, output driver and start of the
// sound system (init_sound), and each channel's recording device and capture
// sample (choose_record_driver).

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "c_driver.h"
#include "console.h"
#include "dialog_answers.h"

namespace {

constexpr int key_escape = 27;
constexpr float lowest_version = 3.74f;

constexpr int mixer_quality_autodetect = 4;  // FSOUND_MIXER_QUALITY_AUTODETECT
constexpr int mixing_rate = 44100;
constexpr int software_channels = 64;
constexpr unsigned int accurate_vu_levels = 8;  // FSOUND_INIT_ACCURATEVULEVELS

constexpr int unmanaged_sample = -2;  // FSOUND_UNMANAGED
constexpr int capture_length = 220500;  // 5 s at 44100 Hz
constexpr int output_oss = 4;
constexpr unsigned int mode_16bit_stereo = 16 + 64;  // FSOUND_16BITS | FSOUND_STEREO
constexpr unsigned int mode_8bit_unsigned_mono = 8 + 32 + 128;  // FSOUND_8BITS | FSOUND_MONO | FSOUND_UNSIGNED

const char rule[] = "---------------------------------------------------------\n";
const char prompt[] = "Press a corresponding number or ESC to quit\n";

// Output types 0 to 6 by the value FSOUND_GetOutput reports; 3 has no name.
const char *const output_short_names[] = {
    "NoSound", "Windows Multimedia Waveout", "Direct Sound", "",
    "Open Sound System", "Enlightment Sound Daemon", "ALSA",
};
const char *const output_long_names[] = {
    "FSOUND_OUTPUT_NOSOUND\n", "FSOUND_OUTPUT_WINMM\n", "FSOUND_OUTPUT_DSOUND\n", "",
    "FSOUND_OUTPUT_OSS\n",     "FSOUND_OUTPUT_ESD\n",   "FSOUND_OUTPUT_ALSA\n",
};
// Mixers 0 to 7; 0 and 4 have no name.
const char *const mixer_names[] = {
    "",
    "FSOUND_MIXER_BLENDMODE\n",
    "FSOUND_MIXER_MMXP5\n",
    "FSOUND_MIXER_MMXP6\n",
    "",
    "FSOUND_MIXER_QUALITY_FPU\n",
    "FSOUND_MIXER_QUALITY_MMXP5\n",
    "FSOUND_MIXER_QUALITY_MMXP6\n",
};

// Unnamed values print nothing, not even a line end.
template <int N>
const char *name_of(const char *const (&names)[N], int value) {
  return value >= 0 && value < N ? names[value] : "";
}

// The library may give no name (an index it does not know, a system that is
// not started); printing a null pointer would be undefined and, through the
// stream, would silence every later line.
const char *or_empty(const char *name) { return name ? name : ""; }

void say(const char *text) {
  std::printf("%s", text);
  std::fflush(stdout);
}

// End of input answers a menu like ESC: nothing else will ever come.
int read_menu_key() {
  const int key = console_read_key();
  return key == console_end_of_input ? key_escape : key;
}

// A driver menu's key: its code minus the code of '1' ("1" is the first
// driver, ':' the tenth), ignored unless below count (asked for each key).
// Returns the chosen index, or -1 for ESC.
template <typename Count>
int read_driver_key(Count count) {
  for (;;) {
    const int key = read_menu_key();
    if (key == key_escape) return -1;
    const int index = key - '1';
    const int drivers = count();
    if (index >= 0 && index < drivers) return index;
  }
}

// An empty menu takes no key but ESC: one line on standard error, which
// leaves the menu's text on standard output as it is, says what to do.
void hint_no_device(const char *what) {
#ifdef _WIN32
  const char *remedy = "connect or enable a sound device";
#else
  const char *remedy = "start the desktop sound server (PulseAudio or PipeWire)";
#endif
  std::fprintf(stderr,
               "vortaz: no %s found; press ESC, then %s and run vortaz again, "
               "or choose 3 - NoSound\n",
               what, remedy);
  std::fflush(stderr);
}

}  // namespace

dialog_answers preset_answers;

int c_driver::init_sound() {
  if (FSOUND_GetVersion() < lowest_version) {
    std::cout << "Error : You are using the wrong DLL version!  You should be using FMOD "
              << 3.74 << std::endl;
    return 0;
  }

  if (preset_answers.output_type >= 0) {
    FSOUND_SetOutput(preset_answers.output_type);
  } else {
    say(rule);
    say("Output Type\n");
    say(rule);
    say("1 - Direct Sound\n");
    say("2 - Windows Multimedia Waveout\n");
    say("3 - NoSound\n");
    say(rule);
    say(prompt);
    for (bool chosen = false; !chosen;) {
      switch (read_menu_key()) {
        case key_escape: std::exit(0);
        case '1': FSOUND_SetOutput(2); chosen = true; break;
        case '2': FSOUND_SetOutput(1); chosen = true; break;
        case '3': FSOUND_SetOutput(0); chosen = true; break;
        default: break;
      }
    }
  }
  if (preset_answers.type_chosen) preset_answers.type_chosen();

  int driver = preset_answers.output_driver;
  if (driver < 0) {
    say(rule);
    say(name_of(output_short_names, FSOUND_GetOutput()));
    say(" Driver list\n");
    say(rule);
    int listed = 0;
    for (; listed < FSOUND_GetNumDrivers(); ++listed)
      std::cout << or_empty(FSOUND_GetDriverName(listed)) << std::endl;
    say(rule);
    say(prompt);
    if (listed == 0) hint_no_device("sound output device");
    driver = read_driver_key([] { return FSOUND_GetNumDrivers(); });
    if (driver < 0) {
      FSOUND_Close();
      std::exit(0);
    }
  }
  FSOUND_SetDriver(driver);

  FSOUND_SetMixer(mixer_quality_autodetect);
  if (!FSOUND_Init(mixing_rate, software_channels, accurate_vu_levels)) {
    std::printf("Error!\n");
    std::printf("%s\n", error_text(FSOUND_GetError()));
    std::fflush(stdout);
    return 0;
  }
  FSOUND_DSP_SetActive(FSOUND_DSP_GetFFTUnit(), 1);
  return 0;
}

int c_driver::choose_record_driver() {
  const int number = preset_answers.records_chosen++;
  const std::vector<int> &answered = preset_answers.record_drivers;
  int chosen = number < static_cast<int>(answered.size()) ? answered[number] : -1;
  if (chosen < 0) {
    say(rule);
    say(name_of(output_short_names, FSOUND_GetOutput()));
    say(" Recording device driver list\n");
    say(rule);
    int listed = 0;
    for (; listed < FSOUND_Record_GetNumDrivers(); ++listed) {
      std::printf("%d - %s\n", listed + 1, or_empty(FSOUND_Record_GetDriverName(listed)));
      std::fflush(stdout);
    }
    say(rule);
    say(prompt);
    if (listed == 0) hint_no_device("recording device");
    chosen = read_driver_key([] { return FSOUND_Record_GetNumDrivers(); });
    if (chosen < 0) std::exit(0);
  }
  // Selected in the library only when the channel starts (set_record_driver).
  record_driver = chosen;
  if (preset_answers.record_chosen) preset_answers.record_chosen(number, chosen);

  say("FSOUND Output Method : ");
  say(name_of(output_long_names, FSOUND_GetOutput()));
  say("FSOUND Mixer         : ");
  say(name_of(mixer_names, FSOUND_GetMixer()));
  std::printf("FSOUND Driver        : %s\n", or_empty(FSOUND_GetDriverName(FSOUND_GetDriver())));
  std::printf("FSOUND Record Driver : %s\n",
              or_empty(FSOUND_Record_GetDriverName(FSOUND_Record_GetDriver())));
  std::fflush(stdout);

  const unsigned int mode =
      FSOUND_GetOutput() == output_oss ? mode_8bit_unsigned_mono : mode_16bit_stereo;
  sample = FSOUND_Sample_Alloc(unmanaged_sample, capture_length, mode, mixing_rate, 255, 128, 255);
  return 0;
}
