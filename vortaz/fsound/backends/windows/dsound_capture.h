// dsound_capture.h - the DirectSound capture input, made from whatever
// makes its capture buffers, so that a buffer double can stand in.
//
// Wine 8 can hand out a capture buffer whose capture thread has already
// ended: its read cursor never moves and nothing fails. A buffer whose
// cursor has not moved within capture_stall_bound of its start is released
// and made again (a new buffer starts a new thread), with one line on
// standard error. An idle null sink's monitor wakes up every 2 s, so a
// live buffer moves well within the bound.
#ifndef VORTAZ_FSOUND_BACKENDS_WINDOWS_DSOUND_CAPTURE_H
#define VORTAZ_FSOUND_BACKENDS_WINDOWS_DSOUND_CAPTURE_H

#include "backends/windows/polling_backend.h"

#include <dsound.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace fsound {

constexpr std::chrono::milliseconds capture_stall_bound{4000};
// A buffer that never moves is made again this often at most, then left
// to the recording as it is.
constexpr int capture_remakes = 3;

constexpr int capture_ring_frames = 500 * mix_rate / 1000;

// Makes one capture buffer in the layer's format (pcm16_format(), a ring
// of capture_ring_frames); the buffer is the caller's, not started.
using capture_buffer_maker = std::function<HRESULT(IDirectSoundCaptureBuffer *&)>;

// A started input, or null with `why`. `label` names the device in the
// line that tells of a buffer made again (device_label()).
std::unique_ptr<c_input> make_capture_input(capture_buffer_maker make, const std::string &label,
                                            std::chrono::milliseconds stall_bound, std::string &why);

}  // namespace fsound

#endif
