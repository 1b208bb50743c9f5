// play_through_rules.cpp - the play-through rules (see play_through_rules.h).
#include "core/play_through_rules.h"

#include <algorithm>
#include <limits>

namespace fsound {
namespace play_through {

int frames_to_mix(int writable, int queued, int ready) {
  return queued < mix_all_below ? writable : std::min(writable, ready);
}

uint64_t ready_frames(uint64_t ahead, unsigned remainder, unsigned rate, unsigned rate_out) {
  if (ahead == unbounded || rate == 0) return std::numeric_limits<int>::max();
  if (ahead < 2) return 0;
  // Mixed frame k reads frames up to (k * rate + remainder) / rate_out + 1,
  // which must lie below ahead.
  return ((ahead - 1) * rate_out - remainder + rate - 1) / rate;
}

uint64_t catch_up_frames(uint64_t behind, uint64_t ahead) {
  if (ahead == unbounded) return behind;
  return std::min(behind, ahead > 0 ? ahead - 1 : 0);
}

uint64_t heard(uint64_t moved, uint64_t heard_before, int latency, unsigned rate,
               unsigned rate_out) {
  const uint64_t back =
      static_cast<uint64_t>(std::max(latency, 0)) * rate / rate_out;
  return std::max(moved > back ? moved - back : 0, heard_before);
}

}  // namespace play_through
}  // namespace fsound
