// device_lists.h - the output and input drivers the FSOUND calls hand
// out, as the backend listed them: their names, and the devices behind
// them, which are opened by their identity (backend.h), not listed again.
#ifndef VORTAZ_FSOUND_API_DEVICE_LISTS_H
#define VORTAZ_FSOUND_API_DEVICE_LISTS_H

#include "backends/backend.h"

#include <vector>

namespace fsound {

// Names outlive every list they were in: the set-up dialogs print them
// long after asking, and a name must not dangle because the output type
// or the server's list changed in between.
class c_device_lists {
 public:
  // Asks the backend again.
  void refresh(c_backend &backend);
  // The next question asks again.
  void forget() { known_ = false; }
  bool known() const { return known_; }

  const std::vector<const char *> &outputs() const { return outputs_; }
  const std::vector<const char *> &inputs() const { return inputs_; }
  // The backend's identities, as lasting as the names; "" where the
  // backend has none. An input's monitor_of is null unless it records an
  // output.
  const char *output_id(int i) const { return output_ids_[static_cast<size_t>(i)]; }
  const char *input_id(int i) const { return input_ids_[static_cast<size_t>(i)]; }
  const char *input_monitor_of(int i) const { return input_monitors_[static_cast<size_t>(i)]; }
  // The device behind a name, index in range.
  const c_listed_device &output(int i) const { return output_devices_[static_cast<size_t>(i)]; }
  const c_listed_device &input(int i) const { return input_devices_[static_cast<size_t>(i)]; }

 private:
  bool known_ = false;
  std::vector<const char *> outputs_, inputs_;
  std::vector<const char *> output_ids_, input_ids_, input_monitors_;
  std::vector<c_listed_device> output_devices_, input_devices_;
};

}  // namespace fsound

#endif
