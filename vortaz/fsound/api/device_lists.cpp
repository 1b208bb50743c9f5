// device_lists.cpp - driver names, kept for the program's lifetime.
#include "api/device_lists.h"

#include <set>
#include <string>

namespace fsound {

namespace {

// The set's nodes never move, so a pointer handed out stays valid as more names are added, and a
// repeated name returns the text stored first.
const char *intern(const std::string &name) {
  static std::set<std::string> names;
  return names.insert(name).first->c_str();
}

}  // namespace

void c_device_lists::refresh(c_backend &backend) {
  backend.list_drivers(output_devices_, input_devices_);
  outputs_.clear();
  inputs_.clear();
  output_ids_.clear();
  input_ids_.clear();
  input_monitors_.clear();
  // Each list is filled in the backend's order, so one index means the same device in all of them.
  for (auto &d : output_devices_) {
    outputs_.push_back(intern(d.name));
    output_ids_.push_back(intern(d.id));
  }
  for (auto &d : input_devices_) {
    inputs_.push_back(intern(d.name));
    input_ids_.push_back(intern(d.id));
    input_monitors_.push_back(d.monitor_of.empty() ? nullptr : intern(d.monitor_of));
  }
  known_ = true;
}

}  // namespace fsound
