// windows_devices.cpp - the Windows device backends (DirectSound, WinMM).
#include "backend.h"
#include "fsound.h"

namespace fsound {

namespace {

// Until the device backends land: no drivers, and FSOUND_Init fails.
class c_no_device : public c_backend {
 public:
  void list_drivers(std::vector<std::string> &outputs,
                    std::vector<std::string> &inputs) override {
    outputs.clear();
    inputs.clear();
  }
  int open(int, c_core *) override { return FMOD_ERR_INIT; }
  void close() override {}
  int start_record(const std::shared_ptr<c_recording> &) override { return FMOD_ERR_RECORD; }
  void stop_record(const std::shared_ptr<c_recording> &) override {}
};

}  // namespace

std::unique_ptr<c_backend> make_windows_backend(int) {
  return std::unique_ptr<c_backend>(new c_no_device);
}

}  // namespace fsound
