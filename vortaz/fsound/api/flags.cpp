// flags.cpp - FSOUND flags and codes to and from the core's vocabulary.
#include "api/flags.h"

namespace fsound {
namespace api {

// A refused call stores this number for FSOUND_GetError to return.
int error_code(result r) {
  switch (r) {
    case result::ok:
      return FMOD_ERR_NONE;
    case result::not_open:
      return FMOD_ERR_UNINITIALIZED;
    case result::device_failed:
      return FMOD_ERR_INIT;
    case result::record_failed:
      return FMOD_ERR_RECORD;
  }
  // Reached only by a value that is none of the enumerators above.
  return FMOD_ERR_INIT;
}

// Mode 0x3 holds both FSOUND_LOOP_OFF and FSOUND_LOOP_NORMAL and gives off; 0x4 alone gives
// forward.
loop_mode loop_of(unsigned mode) {
  return (mode & (FSOUND_LOOP_NORMAL | FSOUND_LOOP_BIDI)) && !(mode & FSOUND_LOOP_OFF)
             ? loop_mode::forward
             : loop_mode::off;
}

sample_format format_of(unsigned mode) {
  // Each default also wins when both of its flags are set. Mode 0 gives signed 16-bit stereo; 0xA8
  // (8 bits, mono, unsigned) gives unsigned8 with one channel.
  const bool bits16 = !(mode & FSOUND_8BITS) || (mode & FSOUND_16BITS);
  const bool stereo = !(mode & FSOUND_MONO) || (mode & FSOUND_STEREO);
  const bool is_unsigned = (mode & FSOUND_UNSIGNED) && !(mode & FSOUND_SIGNED);
  sample_format f;
  f.values = bits16 ? (is_unsigned ? encoding::unsigned16 : encoding::signed16)
                    : (is_unsigned ? encoding::unsigned8 : encoding::signed8);
  f.channels = stereo ? 2 : 1;
  return f;
}

}  // namespace api
}  // namespace fsound
