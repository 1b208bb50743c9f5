// The per-frame operations run every idle step for every channel: they must
// not allocate (the spectrum is read in place, the meter is built on the
// stack). Every operator new in this program is counted (counting_new.cpp).

#include <gtest/gtest.h>

#include <string>

#include "c_driver.h"
#include "console_redirect.h"
#include "counting_new.h"
#include "fsound_double.h"

namespace {

TEST(per_frame, correct_latency_update_level_and_print_vu_allocate_nothing) {
  fsound_double::reset();
  float spectrum[512] = {0.5f};
  fsound_double::answers().spectrum = spectrum;
  fsound_double::answers().levels = {{1.0f, 0.9f}};  // a bar longer than a short string
  fsound_double::answers().play_positions = {1000};
  fsound_double::answers().record_positions = {2000};
  c_driver d;
  d.channel = 3;
  d.frequency = 44100;
  std::string text;
  long allocations = -1;
  {
    captured_stdout out;
    d.print_vu();  // the stream's first write may set up its buffer
    fsound_double::record_calls(false);
    counting_new::start();
    for (int frame = 0; frame < 100; ++frame) {
      d.correct_latency();
      d.update_level(d.get_channel());
      d.print_vu();
      (void)d.get_spectrum(frame % 64);
      (void)d.get_level();
    }
    allocations = counting_new::stop();
    fsound_double::record_calls(true);
    text = out.text();
  }
  EXPECT_EQ(allocations, 0);
  EXPECT_EQ(d.get_spectrum(0), 0.5f);  // the frames did run
  EXPECT_NE(text.find("16.5  VU:================\r"), std::string::npos);
}

}  // namespace
