// handles.h - sample handles: numbers looked up in a table, validated and
// never dereferenced, so a stale, doubled or null handle is an error code,
// not a use-after-free. A channel handle is the channel's index.
#ifndef VORTAZ_FSOUND_API_HANDLES_H
#define VORTAZ_FSOUND_API_HANDLES_H

#include "api/fsound.h"
#include "core/sample.h"

#include <cstdint>
#include <map>
#include <memory>

namespace fsound {
namespace api {

// A sample as the caller made it: the mode bits it asked for are handed
// back as given, whatever the core made of them.
struct c_sample_entry {
  std::shared_ptr<c_sample> sample;
  unsigned mode;
  int priority;
};

class c_sample_handles {
 public:
  FSOUND_SAMPLE *add(c_sample_entry entry);
  // Null for a handle that names no sample.
  c_sample_entry *find_entry(FSOUND_SAMPLE *handle);
  std::shared_ptr<c_sample> find(FSOUND_SAMPLE *handle);
  void erase(FSOUND_SAMPLE *handle);
  void clear() { samples_.clear(); }

 private:
  std::map<uintptr_t, c_sample_entry> samples_;
  uintptr_t next_ = 1;
};

}  // namespace api
}  // namespace fsound

#endif
