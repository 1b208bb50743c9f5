// server_stall.h - a sound server, or the program itself, stopped for a
// while under a running play-through, for the sound layer's stall test and
// benchmark.
//
// A capture channel (c_driver, the visualizer's own) records the monitor
// of the sink "tune" into a looping sample and plays it into "playback",
// its correct_latency called once per millisecond. Then the server is
// stopped (SIGSTOP to each of its processes, by pid, until /proc shows
// every thread stopped), held, continued, and the distance between the
// playback and recording cursors is followed until it is back in the
// 20..40 ms band.
#ifndef VORTAZ_TESTS_SERVER_STALL_H
#define VORTAZ_TESTS_SERVER_STALL_H

#include "c_driver.h"
#include "fsound.h"
#include "play_through.h"

#include <dirent.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace server_stall {

using clock = std::chrono::steady_clock;

// The state letter of a /proc stat file ('T' when stopped), or 0.
inline char stat_state(const std::string &path) {
  std::ifstream in(path);
  std::string line;
  if (!std::getline(in, line)) return 0;
  // The command name in parentheses may hold spaces: the state follows the
  // last closing parenthesis.
  const size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() ? line[close + 2] : 0;
}

// Whether every thread of pid shows stopped. A process stops thread by
// thread: one still running (PipeWire's realtime data thread, say) would
// keep the server going.
inline bool all_threads_stopped(pid_t pid) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR *dir = opendir(tasks.c_str());
  if (!dir) return false;
  bool stopped = true, any = false;
  while (const dirent *e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    any = true;
    if (stat_state(tasks + "/" + e->d_name + "/stat") != 'T') stopped = false;
  }
  closedir(dir);
  return any && stopped;
}

inline void resume(const std::vector<pid_t> &pids) {
  for (pid_t pid : pids) kill(pid, SIGCONT);
}

// Stops every process of the server (the daemon, or PipeWire's three)
// until /proc shows every thread of each stopped; false, with all of them
// continued, when one is missing or does not stop within 10 s (the signal
// takes microseconds).
inline bool stop(const std::vector<pid_t> &pids) {
  bool sent = !pids.empty();
  for (pid_t pid : pids) sent = kill(pid, SIGSTOP) == 0 && sent;
  const auto deadline = clock::now() + std::chrono::seconds(10);
  auto stopped = [&pids] {
    for (pid_t pid : pids)
      if (!all_threads_stopped(pid)) return false;
    return true;
  };
  while (sent && !stopped()) {
    if (clock::now() > deadline) sent = false;
    else std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (!sent) resume(pids);
  return sent;
}

// Stops this very process for `hold`: a child sends it SIGSTOP, sleeps,
// and sends SIGCONT, as a desktop that holds the program up would. Every
// thread stops, the layer's too; false when no child could be made.
inline bool stop_self_for(std::chrono::milliseconds hold) {
  const pid_t self = getpid();
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    // Only async-signal-safe calls in the child of a threaded process.
    kill(self, SIGSTOP);
    timespec t{static_cast<time_t>(hold.count() / 1000),
               static_cast<long>(hold.count() % 1000) * 1000000L};
    while (nanosleep(&t, &t) != 0) {
    }
    kill(self, SIGCONT);
    _exit(0);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

using play_through::find_driver;

struct result {
  std::string failure;         // empty when the run went through
  int before = 0;              // distance in frames just before the stall
  int worst = 0;               // the distance furthest from the band after it
  int after = 0;               // the median distance of the last second
  // From the resume to the last reading further than 20 ms from the band.
  double recovery_seconds = 0;
  // From the resume to the first 2 s spent near the band without a
  // reading off it; a lone hiccup later on leaves it alone. Negative when
  // that never came.
  double settled_seconds = -1;
};

inline bool in_band(int distance) { return distance >= -1764 && distance <= -882; }
inline bool near_band(int distance) { return distance >= -1764 - 882 && distance <= 0; }

// The sound system runs on the "playback" sink. Settles for up to 15 s,
// stops the server's processes for `hold` (with no server given, this
// program itself), `times` times half a second apart, then follows the
// distance for `follow` after the last resume.
inline result run(const std::vector<pid_t> &server, std::chrono::milliseconds hold,
                  double follow, int times = 1) {
  result res;
  const int tune = find_driver(FSOUND_Record_GetNumDrivers(), FSOUND_Record_GetDriverName,
                               "Monitor of Tune");
  if (tune < 0) {
    res.failure = "monitor of tune not listed";
    return res;
  }
  const int length = 220500;
  FSOUND_SAMPLE *capture = FSOUND_Sample_Alloc(FSOUND_UNMANAGED, length, 80, 44100, 255, 128, 255);
  FSOUND_Record_SetDriver(tune);
  c_driver channel_driver;
  channel_driver.sample = capture;
  channel_driver.start_capture(); // waits for the first recorded data
  const int channel = channel_driver.get_channel();
  if (FSOUND_Record_GetPosition() <= 0 || channel < 0) {
    res.failure = "play-through did not start";
    return res;
  }
  const auto t0 = clock::now();
  auto secs = [t0] { return std::chrono::duration<double>(clock::now() - t0).count(); };

  // The capture channel's own correction, once per millisecond. It takes
  // the plain difference, which a wrap of one cursor makes large for a
  // moment; the distance followed here is the one a listener hears,
  // across wraps.
  int distance = 0;
  auto correct = [&] {
    channel_driver.correct_latency();
    const int plain =
        static_cast<int>(FSOUND_GetCurrentPosition(channel)) - FSOUND_Record_GetPosition();
    distance = (plain + 3 * length / 2) % length - length / 2;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  auto follow_for = [&](double seconds, auto each) {
    const double until = secs() + seconds;
    while (secs() < until) {
      correct();
      each();
    }
  };

  double settled = -1;
  while (settled < 0 && secs() < 15) {
    correct();
    if (in_band(distance)) settled = secs();
  }
  if (settled < 0) {
    res.failure = "play-through never reached the band before the stall";
    return res;
  }
  follow_for(1.0, [] {});
  res.before = distance;
  for (int i = 0; i < times; ++i) {
    if (i > 0) follow_for(0.5, [] {});
    if (server.empty()) {
      if (!stop_self_for(hold)) {
        res.failure = "the program did not stop";
        return res;
      }
    } else {
      if (!stop(server)) {
        res.failure = "the server did not stop";
        return res;
      }
      follow_for(std::chrono::duration<double>(hold).count(), [] {});
      resume(server);
    }
  }
  const double resumed = secs();
  // The distance jumps as the backlog arrives. Recovered is the moment
  // after which it stays near the band (within 20 ms of it): at its edges
  // the rule moves it in and out by design.
  double last_far = resumed;
  res.worst = distance;
  std::deque<std::pair<double, int>> last_second;
  follow_for(follow, [&] {
    const double now = secs();
    if (!near_band(distance)) last_far = now;
    else if (res.settled_seconds < 0 && now - last_far >= 2.0)
      res.settled_seconds = last_far - resumed;
    if (std::abs(distance + 1323) > std::abs(res.worst + 1323)) res.worst = distance;
    last_second.emplace_back(now, distance);
    while (now - last_second.front().first > 1.0) last_second.pop_front();
  });
  res.recovery_seconds = last_far - resumed;
  std::vector<int> ends;
  for (const auto &reading : last_second) ends.push_back(reading.second);
  std::nth_element(ends.begin(), ends.begin() + ends.size() / 2, ends.end());
  res.after = ends[ends.size() / 2];
  FSOUND_StopSound(channel);
  FSOUND_Record_Stop();
  FSOUND_Sample_Free(capture);
  return res;
}

}  // namespace server_stall

#endif
