// The PortAudio calls the PortAudio backend (portaudio_backend.h) makes, behind one small
// interface: the backend's coordinator, its parking, the bounded start and the stream-finished
// callback then run against a fake as well as against the library (the fake: fake_portaudio.h,
// tests only). Each operation has the arguments, results and error codes of the PortAudio function
// it names (Pa_Initialize, Pa_OpenStream, ...).
//
// Threads: the backend makes every call on its call thread (pa_thread.h), one at a time; only a
// call it left behind (a start that never returned) may still be inside when later calls come from
// a new call thread. The callbacks handed to OpenStream and SetStreamFinishedCallback are called on
// the implementation's own threads, as PortAudio calls them.
#pragma once

#include <portaudio.h>

#include <memory>

namespace quorvel::platform {

class PortAudioApi {
 public:
  virtual ~PortAudioApi() = default;

  virtual PaError Initialize() = 0;            // Pa_Initialize: reads the device list
  virtual PaError Terminate() = 0;             // Pa_Terminate: closes every stream still open
  virtual PaDeviceIndex GetDeviceCount() = 0;  // negative: an error code
  virtual PaDeviceIndex GetDefaultInputDevice() = 0;  // paNoDevice when there is none
  // The device's record, valid until Terminate; nullptr for an index that is not a device.
  virtual const PaDeviceInfo* GetDeviceInfo(PaDeviceIndex device) = 0;
  // Pa_OpenStream of an input-only stream: `callback` is called with `user` for every buffer of
  // input, on the implementation's audio thread, from StartStream until the stream stops.
  virtual PaError OpenStream(PaStream** stream, const PaStreamParameters* input, double rate,
                             unsigned long frames_per_buffer, PaStreamFlags flags,
                             PaStreamCallback* callback, void* user) = 0;
  // Pa_SetStreamFinishedCallback: `finished` is called with the stream's `user` when its audio
  // thread ends, stopped by AbortStream or by itself (its device or server went away).
  virtual PaError SetStreamFinishedCallback(PaStream* stream,
                                            PaStreamFinishedCallback* finished) = 0;
  virtual PaError StartStream(PaStream* stream) = 0;
  virtual PaError IsStreamActive(PaStream* stream) = 0;  // 1 running, 0 stopped, <0 an error
  // Pa_GetStreamTime: asks the host for the stream's clock (0 on an error). It goes through to the
  // device, so it hangs where the stream's own audio thread hangs.
  virtual PaTime GetStreamTime(PaStream* stream) = 0;
  virtual PaError AbortStream(PaStream* stream) = 0;     // returns once the callback has ended
  virtual PaError CloseStream(PaStream* stream) = 0;     // the stream is gone afterwards
};

// The library itself. Creating it routes PortAudio's, ALSA's and JACK's own messages (shown only
// with QUORVEL_DEBUG_AUDIO set) and keeps the JACK probe from starting a server; it changes the
// environment, so it is made before the threads that use it.
std::shared_ptr<PortAudioApi> CreatePortAudioApi();

}  // namespace quorvel::platform
