// handles.cpp - the table behind sample handles.
#include "api/handles.h"

namespace fsound {
namespace api {

// The low bits stay clear, as in a pointer to an aligned object.
FSOUND_SAMPLE *c_sample_handles::add(c_sample_entry entry) {
  const uintptr_t id = next_++;
  samples_[id] = std::move(entry);
  return reinterpret_cast<FSOUND_SAMPLE *>(id << 4);
}

c_sample_entry *c_sample_handles::find_entry(FSOUND_SAMPLE *handle) {
  auto bits = reinterpret_cast<uintptr_t>(handle);
  if (!handle || (bits & 15) != 0) return nullptr;
  auto it = samples_.find(bits >> 4);
  if (it == samples_.end()) return nullptr;
  return &it->second;
}

std::shared_ptr<c_sample> c_sample_handles::find(FSOUND_SAMPLE *handle) {
  c_sample_entry *e = find_entry(handle);
  return e ? e->sample : nullptr;
}

void c_sample_handles::erase(FSOUND_SAMPLE *handle) {
  samples_.erase(reinterpret_cast<uintptr_t>(handle) >> 4);
}

}  // namespace api
}  // namespace fsound
