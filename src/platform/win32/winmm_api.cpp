// The wave input calls of winmm, behind WinmmApi. Windows builds only.
#include "platform/winmm_api.h"

#include <windows.h>
#include <mmsystem.h>

#include <vector>

namespace quorvel::platform {
namespace {

// One open device: its handle, the auto-reset event the system sets when a buffer completes,
// and the headers, which must stay at their addresses while prepared.
struct OpenDevice {
  HWAVEIN handle = nullptr;
  HANDLE event = nullptr;
  std::vector<WAVEHDR> headers;
};

// Turns a Device back into the OpenDevice that Open released into it; the value is only valid
// between a successful Open and the matching Close.
OpenDevice& Of(WinmmApi::Device device) { return *reinterpret_cast<OpenDevice*>(device); }

class SystemWinmm final : public WinmmApi {
 public:
  std::uint32_t NumDevs() override { return waveInGetNumDevs(); }

  std::uint32_t DeviceName(std::uint32_t device, std::string& name) override {
    WAVEINCAPSA caps{};
    const MMRESULT r = waveInGetDevCapsA(device, &caps, sizeof caps);
    // szPname need not end in a terminator, so strnlen stops at MAXPNAMELEN; on failure `name` is
    // left untouched.
    if (r == MMSYSERR_NOERROR) name.assign(caps.szPname, strnlen(caps.szPname, MAXPNAMELEN));
    return r;
  }

  std::uint32_t Open(std::uint32_t device, std::uint32_t rate, std::size_t buffers,
                     Device* device_out) override {
    auto open = std::make_unique<OpenDevice>();
    // Headers are sized once, before any Prepare, and never resized, so prepared headers keep
    // their addresses.
    open->headers.resize(buffers);
    // Auto-reset and initially unset: each signal releases one Wait and is then consumed.
    open->event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (open->event == nullptr) return MMSYSERR_NOMEM;
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 1;
    format.nSamplesPerSec = rate;
    format.wBitsPerSample = 16;
    // 16-bit mono gives 2 bytes per sample frame, so at 48000 samples/s the average is 96000
    // bytes/s.
    format.nBlockAlign = 2;
    format.nAvgBytesPerSec = 2 * rate;
    const MMRESULT r = waveInOpen(&open->handle, device, &format,
                                  reinterpret_cast<DWORD_PTR>(open->event), 0, CALLBACK_EVENT);
    // On failure the event is closed here and the unique_ptr frees the OpenDevice, so nothing
    // remains open.
    if (r != MMSYSERR_NOERROR) {
      CloseHandle(open->event);
      return r;
    }
    *device_out = reinterpret_cast<Device>(open.release());
    return MMSYSERR_NOERROR;
  }

  std::uint32_t Close(Device device) override {
    OpenDevice* open = &Of(device);
    const MMRESULT r = waveInClose(open->handle);
    CloseHandle(open->event);
    // Freed whatever waveInClose returned, so the Device must not be used again.
    delete open;
    return r;
  }

  std::uint32_t Start(Device device) override { return waveInStart(Of(device).handle); }
  std::uint32_t Stop(Device device) override { return waveInStop(Of(device).handle); }
  std::uint32_t Reset(Device device) override { return waveInReset(Of(device).handle); }

  std::uint32_t Prepare(Device device, std::size_t index, std::int16_t* samples,
                        std::uint32_t count) override {
    OpenDevice& open = Of(device);
    // at() throws std::out_of_range for an index outside 0..buffers-1.
    WAVEHDR& h = open.headers.at(index);
    // Zeroing clears flags such as WHDR_DONE left from earlier use of this header.
    h = WAVEHDR{};
    h.lpData = reinterpret_cast<LPSTR>(samples);
    // The length is in bytes: 480 samples become 960 bytes.
    h.dwBufferLength = count * 2;
    return waveInPrepareHeader(open.handle, &h, sizeof h);
  }

  std::uint32_t Unprepare(Device device, std::size_t index) override {
    OpenDevice& open = Of(device);
    return waveInUnprepareHeader(open.handle, &open.headers.at(index), sizeof(WAVEHDR));
  }

  std::uint32_t Add(Device device, std::size_t index) override {
    OpenDevice& open = Of(device);
    return waveInAddBuffer(open.handle, &open.headers.at(index), sizeof(WAVEHDR));
  }

  std::optional<std::uint32_t> Done(Device device, std::size_t index) override {
    // The system sets WHDR_DONE from its own thread; read it as the volatile field it is.
    const volatile WAVEHDR& h = Of(device).headers.at(index);
    if ((h.dwFlags & WHDR_DONE) == 0) return std::nullopt;
    MemoryBarrier();  // the samples and the count are complete once the flag is seen
    // Bytes to samples: 960 recorded bytes report 480 samples.
    return static_cast<std::uint32_t>(h.dwBytesRecorded / 2);
  }

  void Wait(Device device, std::uint32_t millis) override {
    // The result is not checked; a timeout and a signal are treated alike, since callers poll Done
    // afterwards.
    WaitForSingleObject(Of(device).event, millis);
  }

  void Wake(Device device) override { SetEvent(Of(device).event); }
};

}  // namespace

// No state is held here; each device's state lives in its own OpenDevice.
std::shared_ptr<WinmmApi> CreateWinmmApi() { return std::make_shared<SystemWinmm>(); }

}  // namespace quorvel::platform
