#include "platform/wave_in.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <string>

#include "platform/wave_backend.h"

namespace quorvel::platform {
namespace {

// The done notifier; reached from any audio thread, so it lives outside the layer's lock.
CallbackSlot<const WaveDoneNotifier>& DoneNotifier() {
  static CallbackSlot<const WaveDoneNotifier> slot;
  return slot;
}

// Sink of one open device: copies samples into the queued header and sets its done bit.
// Runs on the audio thread; the header pointer lives in a CallbackSlot so the window side can take
// the buffer back and know the audio thread has let go of it.
class HeaderSink final : public WaveSink {
 public:
  std::size_t Deliver(const std::int16_t* samples, std::size_t count) override {
    CallbackSlot<WAVEHDR>::Use use(slot);
    WAVEHDR* header = use.get();
    if (header == nullptr) return 0;
    const std::uint32_t capacity = header->dwBufferLength & ~std::uint32_t{1};
    std::uint32_t filled = header->dwBytesRecorded;
    const std::size_t take = std::min<std::size_t>(count, (capacity - filled) / 2);
    char* out = header->lpData + filled;
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(out, samples, take * 2);
    } else {
      for (std::size_t i = 0; i < take; ++i) {
        const auto u = static_cast<std::uint16_t>(samples[i]);
        out[2 * i] = static_cast<char>(u & 0xFF);
        out[2 * i + 1] = static_cast<char>(u >> 8);
      }
    }
    filled += static_cast<std::uint32_t>(take * 2);
    header->dwBytesRecorded = filled;
    // Only the side that clears the slot may hand the header back; if the window side took it
    // (stop/reset) in the meantime, it decides.
    if (filled >= capacity && slot.TryClear(header)) MarkDone(*header);
    return take;
  }

  bool WantsSamples() const override { return slot.Peek() != nullptr; }

  void InputOverflow() override { overflows.fetch_add(1, std::memory_order_relaxed); }

  // The first failure stays: it is the one the user is told about.
  void Failed(MMRESULT code) override {
    MMRESULT none = MMSYSERR_NOERROR;
    if (code != MMSYSERR_NOERROR && failure.compare_exchange_strong(none, code)) Notify();
  }

  static void MarkDone(WAVEHDR& header) {
    header.dwFlags.fetch_and(~WHDR_INQUEUE, std::memory_order_relaxed);
    header.dwFlags.fetch_or(WHDR_DONE, std::memory_order_release);
    Notify();
  }

  static void Notify() {
    CallbackSlot<const WaveDoneNotifier>::Use use(DoneNotifier());
    if (const WaveDoneNotifier* n = use.get(); n != nullptr && n->notify != nullptr)
      n->notify(n->context);
  }

  CallbackSlot<WAVEHDR> slot;  // the header being filled, published only while started
  std::atomic<MMRESULT> failure{MMSYSERR_NOERROR};  // set by the backend's thread (Failed)
  static inline std::atomic<std::uint64_t> overflows{0};  // of every device since start
};

struct Device {
  HeaderSink sink;                      // declared first: outlives the stream
  std::unique_ptr<WaveStream> stream;
  bool started = false;
  WAVEHDR* waiting = nullptr;           // queued while stopped, not yet handed to the audio side

  bool HasQueued() const { return waiting != nullptr || sink.slot.Peek() != nullptr; }
};

struct Layer {
  std::mutex mutex;
  std::shared_ptr<WaveInBackend> backend;             // declared first: destroyed last
  std::map<HWAVEIN, std::unique_ptr<Device>> devices;
  HWAVEIN last_handle = 0;                            // counts up; handles are never reused

  WaveInBackend& Backend() {
    if (!backend) backend = CreateSystemBackend();
    return *backend;
  }
  Device* Find(HWAVEIN handle) {
    auto it = devices.find(handle);
    return it == devices.end() ? nullptr : it->second.get();
  }
};

Layer& layer() {
  static Layer l;
  return l;
}

bool FormatAccepted(const WAVEFORMATEX& f) {
  constexpr std::uint32_t kMaxRate = std::numeric_limits<std::int32_t>::max() / 2;
  return f.wFormatTag == WAVE_FORMAT_PCM && f.nChannels == 1 && f.wBitsPerSample == 16 &&
         f.nBlockAlign == 2 && f.nSamplesPerSec > 0 && f.nSamplesPerSec <= kMaxRate &&
         f.nAvgBytesPerSec == 2 * f.nSamplesPerSec;
}

// Takes the header back from the audio side. Returns it (nullptr when none was queued or the
// audio side had just completed it); afterwards the audio thread no longer touches it.
WAVEHDR* TakeQueued(Device& d) {
  WAVEHDR* header = d.sink.slot.Take();
  if (header == nullptr) header = d.waiting;
  d.waiting = nullptr;
  return header;
}

std::string ErrorText(MMRESULT code) {
  switch (code) {
    case MMSYSERR_NOERROR: return "The sound input call succeeded.";
    case MMSYSERR_ERROR: return "The sound input failed for an unknown reason.";
    case MMSYSERR_BADDEVICEID:
    case MMSYSERR_NODRIVER: return "No sound input device is available.";
    case MMSYSERR_ALLOCATED: return "The sound input device is in use by another program.";
    case MMSYSERR_INVALHANDLE: return "The sound input device is not open.";
    case MMSYSERR_NOMEM: return "There is not enough memory for the sound input.";
    case MMSYSERR_INVALPARAM: return "A sound input call was given an invalid value.";
    case WAVERR_BADFORMAT:
      return "The sound input does not support the requested format (16-bit mono at this sample "
             "rate).";
    case WAVERR_STILLPLAYING: return "The sound input buffer is still in use.";
    case WAVERR_UNPREPARED: return "The sound input buffer has not been prepared.";
    default: return "Unknown wave input error " + std::to_string(code) + ".";
  }
}

}  // namespace

std::uint32_t waveInGetNumDevs() {
  Layer& l = layer();
  std::lock_guard lock(l.mutex);
  if (l.Backend().BeforeCall("waveInGetNumDevs") != MMSYSERR_NOERROR) return 0;
  return l.Backend().DeviceCount();
}

MMRESULT waveInGetDevCapsA(std::uintptr_t device, WAVEINCAPSA* caps, std::uint32_t size) {
  Layer& l = layer();
  std::lock_guard lock(l.mutex);
  WaveInBackend& backend = l.Backend();
  if (MMRESULT r = backend.BeforeCall("waveInGetDevCapsA")) return r;
  if (caps == nullptr) return MMSYSERR_INVALPARAM;
  if (device >= backend.DeviceCount()) return MMSYSERR_BADDEVICEID;
  WAVEINCAPSA full;
  full.vDriverVersion = 0x0100;
  full.wChannels = 1;
  const std::string name = backend.DeviceName(static_cast<std::uint32_t>(device));
  // The name fills the field; only a shorter name gets its NUL (the rest is zeros).
  std::memcpy(full.szPname, name.data(), std::min(name.size(), sizeof full.szPname));
  std::memcpy(static_cast<void*>(caps), &full, std::min<std::size_t>(size, sizeof full));
  return MMSYSERR_NOERROR;
}

MMRESULT waveInOpen(HWAVEIN* handle, std::uintptr_t device, const WAVEFORMATEX* format,
                    std::uintptr_t /*callback*/, std::uintptr_t /*instance*/,
                    std::uint32_t flags) {
  Layer& l = layer();
  std::lock_guard lock(l.mutex);
  WaveInBackend& backend = l.Backend();
  if (handle != nullptr) *handle = 0;
  if (MMRESULT r = backend.BeforeCall("waveInOpen")) return r;
  if (handle == nullptr || format == nullptr) return MMSYSERR_INVALPARAM;
  // Only polling of the done bit is offered: no callback, window or event notification.
  if (flags != 0) return MMSYSERR_INVALPARAM;
  // A backend that opens in the background checks the number against a list it may be reading
  // afresh; asking for the count here would wait for that.
  if (!backend.OpensInBackground() && device >= backend.DeviceCount()) return MMSYSERR_BADDEVICEID;
  if (!FormatAccepted(*format)) return WAVERR_BADFORMAT;
  auto d = std::make_unique<Device>();
  MMRESULT r = backend.Open(static_cast<std::uint32_t>(device), format->nSamplesPerSec, &d->sink,
                            d->stream);
  if (r != MMSYSERR_NOERROR) return r;
  if (!d->stream) return MMSYSERR_ERROR;
  const HWAVEIN h = ++l.last_handle;
  l.devices.emplace(h, std::move(d));
  *handle = h;
  return MMSYSERR_NOERROR;
}

MMRESULT waveInPrepareHeader(HWAVEIN handle, WAVEHDR* header, std::uint32_t header_size) {
  Layer& l = layer();
  std::lock_guard lock(l.mutex);
  if (MMRESULT r = l.Backend().BeforeCall("waveInPrepareHeader")) return r;
  if (l.Find(handle) == nullptr) return MMSYSERR_INVALHANDLE;
  if (header == nullptr || header_size != sizeof(WAVEHDR) || header->lpData == nullptr ||
      header->dwBufferLength == 0)
    return MMSYSERR_INVALPARAM;
  header->dwFlags.fetch_or(WHDR_PREPARED, std::memory_order_relaxed);
  return MMSYSERR_NOERROR;
}

MMRESULT waveInStart(HWAVEIN handle) {
  Layer& l = layer();
  std::lock_guard lock(l.mutex);
  if (MMRESULT r = l.Backend().BeforeCall("waveInStart")) return r;
  Device* d = l.Find(handle);
  if (d == nullptr) return MMSYSERR_INVALHANDLE;
  if (d->started) return MMSYSERR_NOERROR;
  if (MMRESULT r = d->stream->Start()) return r;
  d->started = true;
  if (d->waiting != nullptr) {
    d->sink.slot.Publish(d->waiting);
    d->waiting = nullptr;
    d->stream->BufferQueued();
  }
  return MMSYSERR_NOERROR;
}

MMRESULT waveInAddBuffer(HWAVEIN handle, WAVEHDR* header, std::uint32_t header_size) {
  Layer& l = layer();
  std::lock_guard lock(l.mutex);
  if (MMRESULT r = l.Backend().BeforeCall("waveInAddBuffer")) return r;
  Device* d = l.Find(handle);
  if (d == nullptr) return MMSYSERR_INVALHANDLE;
  if (header == nullptr || header_size != sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
  const std::uint32_t flags = header->dwFlags.load(std::memory_order_acquire);
  if ((flags & WHDR_PREPARED) == 0) return WAVERR_UNPREPARED;
  if ((flags & WHDR_INQUEUE) != 0 || d->HasQueued()) return WAVERR_STILLPLAYING;
  header->dwBytesRecorded = 0;
  header->dwFlags.fetch_and(~WHDR_DONE, std::memory_order_relaxed);
  header->dwFlags.fetch_or(WHDR_INQUEUE, std::memory_order_relaxed);
  if (d->started) {
    d->sink.slot.Publish(header);  // seq_cst store: the audio side sees the fields set above
    d->stream->BufferQueued();
  } else {
    d->waiting = header;
  }
  return MMSYSERR_NOERROR;
}

namespace {

// What stopping does with a buffer still queued: a reset hands it back done whatever it holds; a
// stop does so only for a full one and keeps a partial one queued for the next start.
enum class QueuedBuffer { kHandBack, kKeepPartial };

MMRESULT StopRecording(const char* call, HWAVEIN handle, QueuedBuffer queued) {
  Layer& l = layer();
  std::lock_guard lock(l.mutex);
  if (MMRESULT r = l.Backend().BeforeCall(call)) return r;
  Device* d = l.Find(handle);
  if (d == nullptr) return MMSYSERR_INVALHANDLE;
  WAVEHDR* header = TakeQueued(*d);
  d->started = false;
  d->stream->Stop();
  if (header == nullptr) return MMSYSERR_NOERROR;
  // A buffer that filled up just as it was taken back is done either way.
  const bool full = header->dwBytesRecorded >= (header->dwBufferLength & ~std::uint32_t{1});
  if (queued == QueuedBuffer::kHandBack || full)
    HeaderSink::MarkDone(*header);
  else
    d->waiting = header;
  return MMSYSERR_NOERROR;
}

}  // namespace

MMRESULT waveInReset(HWAVEIN handle) {
  return StopRecording("waveInReset", handle, QueuedBuffer::kHandBack);
}

MMRESULT waveInStop(HWAVEIN handle) {
  return StopRecording("waveInStop", handle, QueuedBuffer::kKeepPartial);
}

MMRESULT waveInUnprepareHeader(HWAVEIN handle, WAVEHDR* header, std::uint32_t header_size) {
  Layer& l = layer();
  std::lock_guard lock(l.mutex);
  if (MMRESULT r = l.Backend().BeforeCall("waveInUnprepareHeader")) return r;
  if (l.Find(handle) == nullptr) return MMSYSERR_INVALHANDLE;
  if (header == nullptr || header_size != sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
  if ((header->dwFlags.load(std::memory_order_acquire) & WHDR_INQUEUE) != 0)
    return WAVERR_STILLPLAYING;
  header->dwFlags.fetch_and(~WHDR_PREPARED, std::memory_order_relaxed);
  return MMSYSERR_NOERROR;
}

MMRESULT waveInClose(HWAVEIN handle) {
  Layer& l = layer();
  std::lock_guard lock(l.mutex);
  if (MMRESULT r = l.Backend().BeforeCall("waveInClose")) return r;
  auto it = l.devices.find(handle);
  if (it == l.devices.end()) return MMSYSERR_INVALHANDLE;
  if (it->second->HasQueued()) return WAVERR_STILLPLAYING;
  l.devices.erase(it);  // the stream goes first, so the backend lets go of the sink
  return MMSYSERR_NOERROR;
}

MMRESULT waveInGetDeviceError(HWAVEIN handle) {
  Layer& l = layer();
  std::lock_guard lock(l.mutex);
  // Not a wave input call of the system's but the layer's own query, like the overflow count: it
  // reaches no backend.
  Device* d = l.Find(handle);
  if (d == nullptr) return MMSYSERR_INVALHANDLE;
  return d->sink.failure.load(std::memory_order_acquire);
}

MMRESULT waveInGetErrorTextA(MMRESULT code, char* text, std::uint32_t size) {
  {
    // The texts are the layer's own, so this needs no device: only an installed backend hears of it.
    Layer& l = layer();
    std::lock_guard lock(l.mutex);
    if (l.backend) {
      if (MMRESULT r = l.backend->BeforeCall("waveInGetErrorTextA")) return r;
    }
  }
  if (text == nullptr || size == 0) return MMSYSERR_INVALPARAM;
  const std::string message = ErrorText(code);
  const std::size_t n = std::min<std::size_t>(message.size(), size - 1);
  std::memcpy(text, message.data(), n);
  text[n] = '\0';
  return MMSYSERR_NOERROR;
}

void ReleaseBuffersIn(const char* block, std::size_t size) {
  const auto begin = reinterpret_cast<std::uintptr_t>(block);
  const auto inside = [&](const WAVEHDR* header) {
    if (header == nullptr) return false;
    const auto data = reinterpret_cast<std::uintptr_t>(header->lpData);
    return data >= begin && data - begin < size;
  };
  Layer& l = layer();
  std::lock_guard lock(l.mutex);
  for (auto& [handle, d] : l.devices) {
    // Only this thread publishes, so a header seen here is either still published or was
    // completed by the audio side in between (then Take returns nullptr and it is done already).
    if (inside(d->sink.slot.Peek())) {
      if (WAVEHDR* header = d->sink.slot.Take()) HeaderSink::MarkDone(*header);
    }
    if (inside(d->waiting)) {
      HeaderSink::MarkDone(*d->waiting);
      d->waiting = nullptr;
    }
  }
}

std::uint64_t waveInGetOverflowCount() {
  return HeaderSink::overflows.load(std::memory_order_relaxed);
}

void waveInSetDoneNotifier(const WaveDoneNotifier* notifier) {
  DoneNotifier().Take();
  DoneNotifier().Publish(notifier);
}

void SetWaveInBackend(std::shared_ptr<WaveInBackend> backend) {
  Layer& l = layer();
  std::lock_guard lock(l.mutex);
  // Take every queued buffer back first, so no audio thread still writes into it.
  for (auto& [handle, d] : l.devices) {
    if (WAVEHDR* header = TakeQueued(*d)) HeaderSink::MarkDone(*header);
  }
  l.devices.clear();
  l.backend = std::move(backend);
}

}  // namespace quorvel::platform
