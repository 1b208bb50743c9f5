// How often a started DirectSound capture buffer's read cursor never moves:
// a Wine whose capture thread can end before the buffer takes its first
// reference leaves such buffers now and then, more often on a loaded
// machine. Each buffer of COUNT on the default capture device is started
// and watched for 5 s at most; run by capture_race.sh on a private server.
//   fsound_capture_race_probe COUNT
#include <windows.h>
#include <dsound.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 0;
  if (count <= 0) {
    std::fprintf(stderr, "usage: %s COUNT\n", argv[0]);
    return 2;
  }
  IDirectSoundCapture8 *capture = nullptr;
  if (FAILED(DirectSoundCaptureCreate8(nullptr, &capture, nullptr))) {
    std::fprintf(stderr, "no capture device\n");
    return 1;
  }
  WAVEFORMATEX f{};
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = 2;
  f.nSamplesPerSec = 44100;
  f.wBitsPerSample = 16;
  f.nBlockAlign = 4;
  f.nAvgBytesPerSec = 44100 * 4;
  DSCBUFFERDESC desc{};
  desc.dwSize = sizeof desc;
  desc.dwBufferBytes = 22050 * 4;
  desc.lpwfxFormat = &f;
  int still = 0;
  for (int i = 0; i < count; ++i) {
    IDirectSoundCaptureBuffer *buffer = nullptr;
    if (FAILED(capture->CreateCaptureBuffer(&desc, &buffer, nullptr))) {
      std::fprintf(stderr, "CreateCaptureBuffer failed\n");
      return 1;
    }
    buffer->Start(DSCBSTART_LOOPING);
    DWORD first = 0, now = 0;
    buffer->GetCurrentPosition(nullptr, &first);
    bool moved = false;
    for (const DWORD t0 = GetTickCount(); !moved && GetTickCount() - t0 < 5000; Sleep(5)) {
      buffer->GetCurrentPosition(nullptr, &now);
      moved = now != first;
    }
    if (!moved) ++still;
    buffer->Stop();
    buffer->Release();
  }
  capture->Release();
  std::printf("%d of %d capture buffers never moved\n", still, count);
  return 0;
}
