// flags.h - the FSOUND calls' flags and codes in the core's vocabulary.
#ifndef VORTAZ_FSOUND_API_FLAGS_H
#define VORTAZ_FSOUND_API_FLAGS_H

#include "api/fsound.h"
#include "core/mixer.h"

namespace fsound {
namespace api {

constexpr unsigned loop_bits = FSOUND_LOOP_OFF | FSOUND_LOOP_NORMAL | FSOUND_LOOP_BIDI;

// The FSOUND_GetError code of a core or backend result.
int error_code(result r);
// A bidirectional loop plays as a forward one; FSOUND_LOOP_OFF wins.
loop_mode loop_of(unsigned mode);
// 16 bits and stereo unless the mode asks for 8 bits or mono.
sample_format format_of(unsigned mode);
// The rates a sample or a channel may take.
inline bool valid_rate(int hz) { return hz >= 100 && hz <= 705600; }

}  // namespace api
}  // namespace fsound

#endif
