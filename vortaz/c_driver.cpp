#include "c_driver.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "console.h"

namespace {

constexpr unsigned int loop_normal = 2;  // FSOUND_LOOP_NORMAL
constexpr signed char record_in_loop = 1;
constexpr int any_free_channel = -1;  // FSOUND_FREE
constexpr int no_channel = -1;

// Playback may trail the recording by 882 to 1764 samples (20 to 40 ms at
// 44100 Hz); outside that window the rate is nudged by 1000 Hz.
constexpr int too_close = -882;
constexpr int too_far = -1764;
constexpr int rate_nudge = 1000;

constexpr float vu_scale = 18.0f;
constexpr float vu_decay = 0.6f;

const char *const error_texts[] = {
    "No errors",
    "Cannot call this command after FSOUND_Init.  Call FSOUND_Close first.",
    "This command failed because FSOUND_Init was not called",
    "Error initializing output device.",
    "The output device is already in use and cannot be reused.",
    "Playing the sound failed.",
    "Soundcard does not support the features needed for this soundsystem (16bit stereo output)",
    "Error setting cooperative level for hardware.",
    "Error creating hardware sound buffer.",
    "File not found",
    "Unknown file format",
    "Error loading file",
    "Not enough memory ",
    "The version number of this file format is not supported",
    "An invalid parameter was passed to this function",
    "Tried to use an EAX command on a non EAX enabled channel or output.",
    "Failed to allocate a new channel",
    "Recording not supported on this device",
    "Required Mediaplayer codec is not installed",
};
constexpr int error_text_count = sizeof error_texts / sizeof error_texts[0];

void report_error(const char *text) {
  std::printf("Error!\n");
  std::printf("%s\n", text);
  std::fflush(stdout);
}

void report_library_error() { report_error(error_text(FSOUND_GetError())); }

}  // namespace

// A device that never delivers would otherwise hold the program in the poll
// loop for ever. A working source's first data may take seconds on a busy
// machine (bench/README.md): ten times that before it counts as dead.
first_data_wait first_data_bounds = {3000, 30};

void (*first_data_poll_hook)() = nullptr;

namespace {
bool shared_clock_started = false;
std::chrono::steady_clock::time_point shared_clock_start;
}  // namespace

void start_first_data_clock() {
  shared_clock_started = true;
  shared_clock_start = std::chrono::steady_clock::now();
}

void end_first_data_clock() { shared_clock_started = false; }

const char *error_text(int code) {
  if (code < 0 || code >= error_text_count) return "Unknown error";
  return error_texts[code];
}

// The channel handle starts as no channel (0 would be a real one): a channel
// whose start failed then cannot steer another channel's playback.
c_driver::c_driver()
    : sample(nullptr), record_driver(0), channel(no_channel), frequency(0), level(0.0f),
      spectrum(nullptr) {}

int c_driver::set_record_driver() {
  if (!FSOUND_Record_SetDriver(record_driver)) {
    report_library_error();
    FSOUND_Close();
  }
  return 0;
}

int c_driver::start_capture() {
  FSOUND_Sample_SetMode(sample, loop_normal);
  if (!FSOUND_Record_StartSample(sample, record_in_loop)) {
    report_library_error();
    FSOUND_Close();
    return 0;
  }
  const auto start = std::chrono::steady_clock::now();
  const auto tell = start + std::chrono::milliseconds(first_data_bounds.notice_ms);
  const auto give_up = (shared_clock_started ? shared_clock_start : start) +
                       std::chrono::seconds(first_data_bounds.limit_s);
  bool told = false;
  for (;;) {
    const int position = FSOUND_Record_GetPosition();
    // A negative cursor is a recording that failed: reported like a start
    // that failed, not played as if data were coming.
    if (position < 0) {
      report_library_error();
      FSOUND_Close();
      return 0;
    }
    if (position > 0) break;
    const auto now = std::chrono::steady_clock::now();
    if (now >= give_up) {
      char text[64];
      std::snprintf(text, sizeof text, "No recorded data arrived within %d seconds",
                    first_data_bounds.limit_s);
      report_error(text);
      FSOUND_Close();
      return 0;
    }
    if (!told && now >= tell) {
      const char *name = FSOUND_Record_GetDriverName(record_driver);
      std::printf("Waiting for recorded data from %s (up to %d seconds)...\n",
                  name ? name : "the recording device", first_data_bounds.limit_s);
      std::fflush(stdout);
      if (first_data_poll_hook) {
        std::fprintf(stderr, "vortaz: press ESC (on the console or in the window) to quit instead\n");
        std::fflush(stderr);
      }
      told = true;
    }
    if (first_data_poll_hook) first_data_poll_hook();
    console_sleep_ms(1);
  }
  channel = FSOUND_PlaySound(any_free_channel, sample);
  frequency = FSOUND_GetFrequency(channel);
  return 0;
}

void c_driver::correct_latency() {
  // Shared by every channel: each call compares with the cursors that the
  // previous call saw, whichever channel made it.
  static int last_play_position = 0;
  static int last_record_position = 0;
  // Cursors are compared as signed 32-bit values.
  const int play_position = static_cast<int>(FSOUND_GetCurrentPosition(channel));
  const int record_position = FSOUND_Record_GetPosition();
  // Only when neither cursor wrapped or stood still: a plain difference,
  // not modulo the sample length, negative while playback trails.
  if (play_position > last_play_position && record_position > last_record_position) {
    const int distance = play_position - record_position;
    if (distance > too_close)
      FSOUND_SetFrequency(channel, frequency - rate_nudge);
    else if (distance < too_far)
      FSOUND_SetFrequency(channel, frequency + rate_nudge);
    else
      FSOUND_SetFrequency(channel, frequency);
  }
  last_play_position = play_position;
  last_record_position = record_position;
  spectrum = FSOUND_DSP_GetSpectrum();
}

void c_driver::update_level(int playback_channel) {
  // A failed query leaves both at 0 and counts as silence.
  float l = 0.0f;
  float r = 0.0f;
  FSOUND_GetCurrentLevels(playback_channel, &l, &r);
  const float mean = (l + r) * 0.5f;
  const float reading = mean * vu_scale;
  if (level < reading) level = reading;
  level -= vu_decay;
  if (level < 0.0f) level = 0.0f;
}

void c_driver::print_vu() {
  std::cout << level << " ";
  char vu[vu_bar_max + 1];
  std::memset(vu, 0, sizeof vu);
  std::memset(vu, '=', vu_bar_length(level));
  std::printf(" VU:%-15s\r", vu);
  std::fflush(stdout);
}

int vu_bar_length(float level) {
  // Written so that a NaN or negative level gives an empty bar and any level
  // from 18 up a full one.
  return level >= vu_bar_max ? vu_bar_max : level >= 1.0f ? static_cast<int>(level) : 0;
}

float c_driver::get_level() { return level; }

int c_driver::get_channel() { return channel; }

float c_driver::get_spectrum(int index) {
  if (!spectrum) return 0.0f;
  return spectrum[index];
}

int c_driver::stop_capture() {
  // Any key, or the end of input, lets the channel go.
  console_read_key();
  release_capture();
  return 0;
}

void c_driver::release_capture() {
  FSOUND_StopSound(channel);
  FSOUND_Record_Stop();
  FSOUND_Sample_Free(sample);
  FSOUND_Close();
}
