// device_lists.h - the output and input drivers the FSOUND calls hand
// out, as the backend listed them: their names, and the devices behind
// them, which are opened by their identity (backend.h), not listed again.
#ifndef VORTAZ_FSOUND_DEVICES_DEVICE_LISTS_H
#define VORTAZ_FSOUND_DEVICES_DEVICE_LISTS_H

#include "backend.h"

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
  // The device behind a name, index in range.
  const c_listed_device &output(int i) const { return output_devices_[static_cast<size_t>(i)]; }
  const c_listed_device &input(int i) const { return input_devices_[static_cast<size_t>(i)]; }

 private:
  bool known_ = false;
  std::vector<const char *> outputs_, inputs_;
  std::vector<c_listed_device> output_devices_, input_devices_;
};

}  // namespace fsound

#endif
