// names.cpp - the drivers' identities (fsound_names.h), from the lists the
// FSOUND calls hand out.
#include "api/fsound_names.h"
#include "api/state.h"

using namespace fsound::api;

namespace {

// Each exported call has ensure_names() fill the device lists first, then checks the id against
// the size of the list it is about to index. An id that is negative or past the end sets
// FMOD_ERR_INVALID_PARAM and gives nullptr, so no list is read out of bounds.
bool in_range(int id, std::size_t count) { return id >= 0 && id < static_cast<int>(count); }

}  // namespace

extern "C" {

const char *fsound_driver_identity(int id) {
  ensure_names();
  if (!in_range(id, g.names.outputs().size())) return fail<const char *>(FMOD_ERR_INVALID_PARAM, nullptr);
  return g.names.output_id(id);
}

const char *fsound_record_driver_identity(int id) {
  ensure_names();
  if (!in_range(id, g.names.inputs().size())) return fail<const char *>(FMOD_ERR_INVALID_PARAM, nullptr);
  return g.names.input_id(id);
}

const char *fsound_record_driver_monitor_of(int id) {
  ensure_names();
  if (!in_range(id, g.names.inputs().size())) return fail<const char *>(FMOD_ERR_INVALID_PARAM, nullptr);
  return g.names.input_monitor_of(id);
}

}  // extern "C"
