// The private daemon fixture: it answers with its two sinks and the right
// defaults, and it is gone after the fixture stops it.
#include "private_pulse.h"

#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

std::string run(const std::string &cmd) {
  std::string out;
  FILE *p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[256];
  while (fgets(buf, sizeof buf, p)) out += buf;
  pclose(p);
  return out;
}

int read_pid(const std::string &dir) {
  std::ifstream in(dir + "/pid");
  int pid = 0;
  in >> pid;
  return pid;
}

TEST_F(private_pulse_test, AnswersWithTwoNullSinksAndTuneAsDefault) {
  std::string p = pulse().shell_prefix();
  EXPECT_EQ(run(p + "pactl get-default-sink"), "tune\n");
  EXPECT_EQ(run(p + "pactl get-default-source"), "tune.monitor\n");
  EXPECT_EQ(run(p + "pactl list short sinks | cut -f2"), "tune\nplayback\n");
  EXPECT_NE(pulse().get("PULSE_SERVER").find(pulse().dir()), std::string::npos);
}

TEST(private_pulse, StopEndsTheDaemonByItsPid) {
  private_pulse pulse;
  ASSERT_TRUE(pulse.started());
  int pid = read_pid(pulse.dir());
  ASSERT_GT(pid, 0);
  EXPECT_EQ(kill(pid, 0), 0);
  pulse.stop();
  EXPECT_NE(kill(pid, 0), 0);
  EXPECT_NE(run(pulse.shell_prefix() + "pactl info >/dev/null 2>&1 && echo up"),
            "up\n");
}

}  // namespace
