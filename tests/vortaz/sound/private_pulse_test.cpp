// The private server fixture (PulseAudio or PipeWire, as the test run
// chooses): it answers with its two sinks and the right defaults, and it is
// gone after the fixture stops it.
#include "private_pulse.h"

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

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
  // PipeWire's null sinks keep their own rate and format, so the layer's
  // 44100 Hz streams are converted there: the tests on it cover that.
  const std::string spec = pulse().server() == "pipewire" ? "float32le 2ch 48000Hz\n"
                                                          : "s16le 2ch 44100Hz\n";
  EXPECT_EQ(run(p + "pactl list short sinks | cut -f4 | sort -u"), spec);
  EXPECT_NE(run(p + "pactl info").find(pulse().server() == "pipewire" ? "on PipeWire"
                                                                       : "Server Name: pulseaudio"),
            std::string::npos);
  EXPECT_NE(pulse().get("PULSE_SERVER").find(pulse().dir()), std::string::npos);
}

TEST(private_pulse, StopEndsTheDaemonByItsPid) {
  private_pulse pulse;
  ASSERT_TRUE(pulse.started());
  int pid = read_pid(pulse.dir());
  ASSERT_GT(pid, 0);
  EXPECT_EQ(kill(pid, 0), 0);
  const std::vector<int> servers = pulse.server_pids();
  ASSERT_FALSE(servers.empty());
  pulse.stop();
  EXPECT_NE(kill(pid, 0), 0);
  for (int server : servers) EXPECT_NE(kill(server, 0), 0) << server;
  EXPECT_NE(run(pulse.shell_prefix() + "pactl info >/dev/null 2>&1 && echo up"),
            "up\n");
}

// A test killed by its timeout never reaches the fixture's destructor: the
// daemon must end with the process that started it.
TEST(private_pulse, DaemonEndsWithItsOwner) {
  char tmpl[] = "/tmp/vortaz-pulse-owner-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string dir = tmpl;
  pid_t owner = fork();
  ASSERT_GE(owner, 0);
  if (owner == 0) {
    pause();
    _exit(0);
  }
  std::string cmd = std::string("'") + VORTAZ_PRIVATE_PULSE_SCRIPT + "' start '" + dir +
                    "' " + std::to_string(owner);
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  int pid = read_pid(dir);
  ASSERT_GT(pid, 0);
  EXPECT_EQ(kill(pid, 0), 0);
  kill(owner, SIGKILL);
  waitpid(owner, nullptr, 0);
  bool gone = false;
  for (int i = 0; i < 100 && !gone; ++i) {
    gone = kill(pid, 0) != 0;
    if (!gone) usleep(100000);
  }
  EXPECT_TRUE(gone) << "daemon " << pid << " outlived its owner";
  std::system(("'" + std::string(VORTAZ_PRIVATE_PULSE_SCRIPT) + "' stop '" + dir +
               "'; rm -rf '" + dir + "'").c_str());
}

}  // namespace
