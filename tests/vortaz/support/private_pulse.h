// private_pulse.h - a private sound server as a test fixture.
//
// Wraps scripts/private-pulse.sh: the server gets a fresh temporary
// directory (its own XDG_RUNTIME_DIR and HOME), two null sinks "tune"
// (default sink, its monitor the default source) and "playback", and is
// stopped by its pids when the fixture goes away. It is PulseAudio, or
// PipeWire with its PulseAudio service when VORTAZ_SOUND_SERVER=pipewire
// (CTest runs the server tests once on each). Link the CMake target
// vortaz_private_pulse to get the script's path compiled in.
#ifndef VORTAZ_TESTS_PRIVATE_PULSE_H
#define VORTAZ_TESTS_PRIVATE_PULSE_H

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdio>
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
  // The server VORTAZ_SOUND_SERVER names: "pulseaudio" (also when unset)
  // or "pipewire".
  static std::string chosen_server() {
    const char *name = std::getenv("VORTAZ_SOUND_SERVER");
    return name && *name ? name : "pulseaudio";
  }

  explicit private_pulse(const std::string &server = chosen_server()) : server_(server) {
    char tmpl[] = "/tmp/vortaz-pulse-XXXXXX";
    if (!mkdtemp(tmpl)) return;
    dir_ = tmpl;
    // Our pid as the owner: the server ends with this process even when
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
  const std::string &server() const { return server_; }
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
  // The server's scheduling as the script found it at start ("3 of 9
  // threads realtime (FF 88), nice -11").
  std::string realtime() const {
    std::ifstream in(dir_ + "/realtime");
    std::string line;
    return std::getline(in, line) ? line : "unknown";
  }
  // A shell prefix that points a command at the daemon.
  std::string shell_prefix() const { return ". '" + dir_ + "/env' && "; }
  // The processes that serve clients; SIGSTOP to all of them stalls the
  // server, SIGCONT resumes it.
  std::vector<int> server_pids() const {
    std::vector<int> pids;
    std::ifstream in(dir_ + "/pids");
    for (int pid = 0; in >> pid;) pids.push_back(pid);
    return pids;
  }
  void signal_server(int signal_number) const {
    for (int pid : server_pids()) kill(pid, signal_number);
  }
  // PipeWire only: forces the graph's cycle to `frames` at its rate (0
  // lets it choose again), as a desktop that raises the quantum does;
  // false when the server did not take it.
  bool force_quantum(int frames) const {
    if (server_ != "pipewire") return false;
    return std::system((shell_prefix() + "pw-metadata -n settings 0 clock.force-quantum " +
                        std::to_string(frames) + " >/dev/null")
                           .c_str()) == 0;
  }
  // Runs a client command (pactl, say) against the daemon: what it printed.
  std::string output(const std::string &command) const {
    std::string out;
    FILE *p = popen((shell_prefix() + command).c_str(), "r");
    if (!p) return out;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
    return out;
  }
  // Stops the daemon early (the server going away mid-run).
  void stop() {
    if (started_) run("stop");
    started_ = false;
  }

 private:
  int run(const char *what, const std::string &extra = "") const {
    std::string cmd = std::string("'") + VORTAZ_PRIVATE_PULSE_SCRIPT + "' --server '" +
                      server_ + "' " + what + " '" + dir_ + "' " + extra;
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

  std::string server_;
  std::string dir_;
  bool started_ = false;
  std::vector<std::pair<std::string, std::string>> env_;
};

// One daemon per test, its variables exported into the test process.
class private_pulse_test : public ::testing::Test {
 protected:
  void SetUp() override {
    pulse_.reset(new private_pulse);
    ASSERT_TRUE(pulse_->started()) << "private " << pulse_->server() << " server did not start";
    pulse_->export_env();
  }
  void TearDown() override { pulse_.reset(); }
  private_pulse &pulse() { return *pulse_; }

 private:
  std::unique_ptr<private_pulse> pulse_;
};

#endif
