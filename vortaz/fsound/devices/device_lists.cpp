// device_lists.cpp - driver names, kept for the program's lifetime.
#include "devices/device_lists.h"

#include <set>
#include <string>

namespace fsound {

namespace {

// Fills both name lists from the backend's answer, each name interned in a set whose nodes never
// move or go, so equal names share one lasting pointer.
const char *intern(const std::string &name) {
  static std::set<std::string> names;
  return names.insert(name).first->c_str();
}

}  // namespace

void c_device_lists::refresh(c_backend &backend) {
  std::vector<std::string> outs, ins;
  backend.list_drivers(outs, ins);
  outputs_.clear();
  inputs_.clear();
  for (auto &n : outs) outputs_.push_back(intern(n));
  for (auto &n : ins) inputs_.push_back(intern(n));
  known_ = true;
}

}  // namespace fsound
