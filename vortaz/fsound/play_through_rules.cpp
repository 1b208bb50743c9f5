// play_through_rules.cpp - the play-through rules (see play_through_rules.h).
#include "play_through_rules.h"

#include <algorithm>
#include <limits>

namespace fsound {
namespace play_through {

int frames_to_mix(int writable, int queued, int ready) {
  return queued < play_floor ? writable : std::min(writable, ready);
}

uint64_t ready_frames(uint64_t room, unsigned remainder, unsigned rate, unsigned rate_out) {
  if (room == unbounded || rate == 0) return std::numeric_limits<int>::max();
  if (room < 2) return 0;
  // Mixed frame k reads frames up to (k * rate + remainder) / rate_out + 1,
  // which must lie below room.
  return ((room - 1) * rate_out - remainder + rate - 1) / rate;
}

uint64_t owed_now(uint64_t owed, uint64_t room) {
  if (room == unbounded) return owed;
  return std::min(owed, room > 0 ? room - 1 : 0);
}

uint64_t heard(uint64_t moved, uint64_t heard_before, int latency, unsigned rate,
               unsigned rate_out) {
  const uint64_t back =
      static_cast<uint64_t>(std::max(latency, 0)) * rate / rate_out;
  return std::max(moved > back ? moved - back : 0, heard_before);
}

}  // namespace play_through
}  // namespace fsound
