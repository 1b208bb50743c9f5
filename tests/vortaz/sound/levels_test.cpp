// fsound_levels against a private daemon: a 1 kHz tone played into the
// default sink shows up as levels and as spectrum band 23 in its output, or
// band 24 while the program plays it 1000 Hz fast to catch up with the
// recording (a late first recording, on loaded cores).
#include "play_through.h"
#include "private_pulse.h"
#include "test_signal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

using levels_program = private_pulse_test;

TEST_F(levels_program, PrintsTheLevelsOfTheDefaultSource) {
  const std::string tone = pulse().dir() + "/tone.raw";
  {
    const std::vector<int16_t> frames = stereo_sine(1000, 16384, 44100 * 20);
    std::ofstream(tone, std::ios::binary)
        .write(reinterpret_cast<const char *>(frames.data()),
               static_cast<std::streamsize>(frames.size() * 2));
  }
  play_through::child pacat({"pacat", "--playback", "--raw", "--format=s16le",
                             "--rate=44100", "--channels=2", "--device=tune", tone});
  ASSERT_TRUE(pacat.ok());
  FILE *p = popen((std::string(FSOUND_LEVELS_PROGRAM) + " -o 1 -s 6").c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::vector<std::string> lines;
  char buf[256];
  while (fgets(buf, sizeof buf, p)) lines.push_back(buf);
  EXPECT_EQ(pclose(p), 0);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "output: Playback\n");
  EXPECT_EQ(lines[1], "recording: Monitor of Tune\n");
  // Half of full scale: each side near 0.5, the bar ten characters long.
  bool heard = false;
  for (size_t i = 2; i < lines.size(); ++i) {
    float t, l, r;
    int band;
    ASSERT_EQ(std::sscanf(lines[i].c_str(), "%f s L %f R %f [%*[= ]] band %d", &t, &l, &r,
                          &band),
              4)
        << lines[i];
    if (l > 0.45f && l < 0.55f && r > 0.45f && r < 0.55f && (band == 23 || band == 24) &&
        lines[i].find("[==========          ]") != std::string::npos)
      heard = true;
  }
  std::string all;
  for (auto &l : lines) all += l;
  EXPECT_TRUE(heard) << all;
}

}  // namespace
