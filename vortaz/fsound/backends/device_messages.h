// device_messages.h - what every backend says on standard error about a
// device: one line each, naming the device the same way.
#ifndef VORTAZ_FSOUND_BACKENDS_DEVICE_MESSAGES_H
#define VORTAZ_FSOUND_BACKENDS_DEVICE_MESSAGES_H

#include "backends/backend.h"

#include <string>

namespace fsound {

// How a device is named there: `role` "playback on" or "recording from",
// then its name and its identity: `playback on "Speakers" ({…})`.
std::string device_label(const char *role, const c_listed_device &d);
// `fsound: DEVICE failed: WHY`.
void tell_failure(const std::string &device, const std::string &why);
// `fsound: DEVICE: WHAT`, for what the user should know of a device that
// still runs.
void tell(const std::string &device, const std::string &what);

}  // namespace fsound

#endif
