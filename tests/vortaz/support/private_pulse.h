// private_pulse.h - a private PulseAudio daemon as a test fixture.
//
// Wraps scripts/private-pulse.sh: the daemon gets a fresh temporary
// directory (its own XDG_RUNTIME_DIR and HOME), two null sinks "tune"
// (default sink, its monitor the default source) and "playback", and is
// stopped by its pid when the fixture goes away. Link the CMake target
// vortaz_private_pulse to get the script's path compiled in.
#ifndef VORTAZ_TESTS_PRIVATE_PULSE_H
#define VORTAZ_TESTS_PRIVATE_PULSE_H

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#ifndef VORTAZ_PRIVATE_PULSE_SCRIPT
#error "link the vortaz_private_pulse target"
#endif

class private_pulse {
 public:
  private_pulse() {
    char tmpl[] = "/tmp/vortaz-pulse-XXXXXX";
    if (!mkdtemp(tmpl)) return;
    dir_ = tmpl;
    // Our pid as the owner: the daemon ends with this process even when
    // a timeout kills it before the destructor runs.
    started_ = run("start", std::to_string(getpid())) == 0;
    if (started_) read_env();
  }
  ~private_pulse() {
    if (dir_.empty()) return;
    if (started_) run("stop");
    std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  private_pulse(const private_pulse &) = delete;
  private_pulse &operator=(const private_pulse &) = delete;

  bool started() const { return started_; }
  const std::string &dir() const { return dir_; }
  // The variables a client needs, as NAME, VALUE pairs.
  const std::vector<std::pair<std::string, std::string>> &env() const {
    return env_;
  }
  std::string get(const std::string &name) const {
    for (const auto &kv : env_)
      if (kv.first == name) return kv.second;
    return "";
  }
  // Points this process's libpulse clients at the daemon.
  void export_env() const {
    for (const auto &kv : env_) setenv(kv.first.c_str(), kv.second.c_str(), 1);
  }
  // A shell prefix that points a command at the daemon.
  std::string shell_prefix() const { return ". '" + dir_ + "/env' && "; }
  // Stops the daemon early (the server going away mid-run).
  void stop() {
    if (started_) run("stop");
    started_ = false;
  }

 private:
  int run(const char *what, const std::string &extra = "") const {
    std::string cmd = std::string("'") + VORTAZ_PRIVATE_PULSE_SCRIPT + "' " +
                      what + " '" + dir_ + "' " + extra;
    return std::system(cmd.c_str());
  }
  void read_env() {
    std::ifstream in(dir_ + "/env");
    std::string line;
    const std::string lead = "export ";
    while (std::getline(in, line)) {
      if (line.compare(0, lead.size(), lead) != 0) continue;
      auto eq = line.find('=');
      if (eq == std::string::npos) continue;
      env_.emplace_back(line.substr(lead.size(), eq - lead.size()),
                        line.substr(eq + 1));
    }
  }

  std::string dir_;
  bool started_ = false;
  std::vector<std::pair<std::string, std::string>> env_;
};

// One daemon per test, its variables exported into the test process.
class private_pulse_test : public ::testing::Test {
 protected:
  void SetUp() override {
    pulse_.reset(new private_pulse);
    ASSERT_TRUE(pulse_->started()) << "private PulseAudio daemon did not start";
    pulse_->export_env();
  }
  void TearDown() override { pulse_.reset(); }
  private_pulse &pulse() { return *pulse_; }

 private:
  std::unique_ptr<private_pulse> pulse_;
};

#endif
