// device_messages.cpp - the lines on standard error about a device.
#include "backends/device_messages.h"

#include <cstdio>

namespace fsound {

// Builds one label per device and writes each message as a single line on standard error; a device
// with an empty id gets no brackets, as in `playback on "NoSound output"`.
std::string device_label(const char *role, const c_listed_device &d) {
  return std::string(role) + " \"" + d.name + "\"" + (d.id.empty() ? "" : " (" + d.id + ")");
}

void tell_failure(const std::string &device, const std::string &why) {
  std::fprintf(stderr, "fsound: %s failed: %s\n", device.c_str(), why.c_str());
}

void tell(const std::string &device, const std::string &what) {
  std::fprintf(stderr, "fsound: %s: %s\n", device.c_str(), what.c_str());
}

}  // namespace fsound
