#include "platform/portaudio_api.h"

#include <alsa/asoundlib.h>
#include <jack/jack.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

// PortAudio's own messages (linked statically for this; no installed header declares it).
extern "C" void PaUtil_SetDebugPrintFunction(void (*print)(const char* message));

namespace quorvel::platform {
namespace {

// Probing the sound system makes ALSA and JACK report every card, plug-in and server they do not
// find; on a terminal that is dozens of lines of noise before the window appears. A dying server
// makes PortAudio report each ALSA call that failed. These messages are shown only with
// QUORVEL_DEBUG_AUDIO set. Real failures still reach the user as the error codes of the wave input
// calls.
bool DebugAudio() {
  const char* v = std::getenv("QUORVEL_DEBUG_AUDIO");
  return v != nullptr && *v != '\0' && std::string(v) != "0";
}

void AlsaMessage(const char* file, int line, const char* function, int err, const char* fmt, ...) {
  if (!DebugAudio()) return;
  std::fprintf(stderr, "ALSA %s:%d (%s) ", file, line, function);
  va_list args;
  va_start(args, fmt);
  std::vfprintf(stderr, fmt, args);
  va_end(args);
  if (err != 0) std::fprintf(stderr, ": %s", snd_strerror(err));
  std::fputc('\n', stderr);
}

void JackMessage(const char* message) {
  if (DebugAudio()) std::fprintf(stderr, "JACK %s\n", message);
}

// PortAudio's lines end in their own newline.
void PortAudioMessage(const char* message) {
  if (DebugAudio()) std::fprintf(stderr, "PortAudio %s", message);
}

// Before PortAudio starts: route the messages, and never let the JACK probe start a server.
void QuietSoundSystem() {
  PaUtil_SetDebugPrintFunction(&PortAudioMessage);
  snd_lib_error_set_handler(&AlsaMessage);
  jack_set_error_function(&JackMessage);
  jack_set_info_function(&JackMessage);
  setenv("JACK_NO_START_SERVER", "1", 0);
  setenv("JACK_NO_AUDIO_RESERVATION", "1", 0);
}

class LibraryPortAudio final : public PortAudioApi {
 public:
  PaError Initialize() override { return Pa_Initialize(); }
  PaError Terminate() override { return Pa_Terminate(); }
  PaDeviceIndex GetDeviceCount() override { return Pa_GetDeviceCount(); }
  PaDeviceIndex GetDefaultInputDevice() override { return Pa_GetDefaultInputDevice(); }
  const PaDeviceInfo* GetDeviceInfo(PaDeviceIndex device) override {
    return Pa_GetDeviceInfo(device);
  }
  PaError OpenStream(PaStream** stream, const PaStreamParameters* input, double rate,
                     unsigned long frames_per_buffer, PaStreamFlags flags,
                     PaStreamCallback* callback, void* user) override {
    return Pa_OpenStream(stream, input, nullptr, rate, frames_per_buffer, flags, callback, user);
  }
  PaError SetStreamFinishedCallback(PaStream* stream, PaStreamFinishedCallback* finished) override {
    return Pa_SetStreamFinishedCallback(stream, finished);
  }
  PaError StartStream(PaStream* stream) override { return Pa_StartStream(stream); }
  PaError IsStreamActive(PaStream* stream) override { return Pa_IsStreamActive(stream); }
  PaTime GetStreamTime(PaStream* stream) override { return Pa_GetStreamTime(stream); }
  PaError AbortStream(PaStream* stream) override { return Pa_AbortStream(stream); }
  PaError CloseStream(PaStream* stream) override { return Pa_CloseStream(stream); }
};

}  // namespace

std::shared_ptr<PortAudioApi> CreatePortAudioApi() {
  QuietSoundSystem();
  return std::make_shared<LibraryPortAudio>();
}

}  // namespace quorvel::platform
