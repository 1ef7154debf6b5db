// The one interface between the wave input layer (wave_in.h) and a sound source: the real one
// (portaudio_backend.h; on Windows winmm_backend.h over the system's own wave input) or the test
// one (scripted_backend.h).
//
// Threads: the layer calls the backend on the window's thread. The backend calls
// WaveSink::Deliver on its audio thread (or, for an instant fill, on the calling thread inside
// WaveStream::BufferQueued). Deliver allocates nothing and takes no lock. A backend that opens in
// the background (OpensInBackground) answers Open and Start at once and does the work on a thread
// of its own; a failure it finds there reaches the layer through WaveSink::Failed. Who owns the
// buffer when, and who waits on whom: docs/capture.md.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "platform/wave_in.h"

namespace quorvel::platform {

// Receiver of captured samples, owned by the layer (one per open device).
class WaveSink {
 public:
  virtual ~WaveSink() = default;
  // Takes up to `count` 16-bit mono samples into the queued buffer; returns how many it took.
  // 0 when no buffer is queued: that sound is dropped. Real-time safe.
  virtual std::size_t Deliver(const std::int16_t* samples, std::size_t count) = 0;
  // True while a buffer is queued and not yet full. Real-time safe.
  virtual bool WantsSamples() const = 0;
  // The backend lost input (its buffers overflowed) just before the samples it delivers next.
  // Called on the audio thread while the stream is started. Real-time safe.
  virtual void InputOverflow() {}
  // The open or start of the stream failed after the call that asked for it had returned (a
  // backend that opens in the background): nothing will be recorded. Called on the backend's
  // thread, never after the stream is destroyed; must not block.
  virtual void Failed(MMRESULT /*code*/) {}
};

// One open capture stream. Destroying it closes it: after the destructor returns the backend
// never calls its sink again.
class WaveStream {
 public:
  virtual ~WaveStream() = default;
  // Begins delivering sound to the sink. Returns MMSYSERR_NOERROR or an error code (in the
  // background: MMSYSERR_NOERROR at once, a failure later through WaveSink::Failed).
  virtual MMRESULT Start() = 0;
  // Stops delivering; on return the sink is no longer called until the next Start.
  virtual MMRESULT Stop() = 0;
  // Hint that a buffer was just queued on a started stream. A backend that fills instantly
  // (the scripted one) fills it now, on the calling thread; others ignore it.
  virtual void BufferQueued() {}
};

class WaveInBackend {
 public:
  virtual ~WaveInBackend() = default;
  // Number of input devices.
  virtual std::uint32_t DeviceCount() = 0;
  // Raw name bytes of device 0..count-1 (the layer keeps at most 32 of them).
  virtual std::string DeviceName(std::uint32_t device) = 0;
  // Opens `device` for 16-bit mono at `rate` samples per second (1..INT32_MAX/2), delivering to
  // `sink` (which outlives the stream). Returns MMSYSERR_NOERROR and sets `stream`, or an error:
  // WAVERR_BADFORMAT for a rate the device refuses, MMSYSERR_BADDEVICEID, MMSYSERR_ALLOCATED, ...
  // In the background the stream is set at once and these errors come through WaveSink::Failed.
  virtual MMRESULT Open(std::uint32_t device, std::uint32_t rate, WaveSink* sink,
                        std::unique_ptr<WaveStream>& stream) = 0;
  // Called by the layer at the start of every wave input call with the call's name
  // ("waveInOpen", ...). A nonzero result makes the call fail with that code and no effect.
  // Lets the test backend record calls and inject failures; real backends return 0.
  virtual MMRESULT BeforeCall(std::string_view /*call*/) { return MMSYSERR_NOERROR; }
  // True when Open and WaveStream::Start only record what is wanted and return at once, the work
  // being done on the backend's own thread (the device number is then checked there too). False:
  // they do the work before they return, and report its failure in their result.
  virtual bool OpensInBackground() const { return false; }
};

// The system's backend, which the layer creates on first use unless another was selected:
// PortAudio (portaudio_backend.cpp), or on Windows the system's wave input (win32/).
std::shared_ptr<WaveInBackend> CreateSystemBackend();

// A pointer published by the window's thread and used by an audio thread, with a detach that
// waits until no audio-side user is still inside. Lock-free on the audio side.
//
// Audio side:   CallbackSlot<T>::Use use(slot); if (T* p = use.get()) { ... }
// Window side:  slot.Publish(p);  slot.Take();  // after Take, no Use still holds the old p
template <class T>
class CallbackSlot {
 public:
  class Use {
   public:
    explicit Use(CallbackSlot& slot) : slot_(slot) {
      slot_.users_.fetch_add(1, std::memory_order_seq_cst);
      ptr_ = slot_.ptr_.load(std::memory_order_seq_cst);
    }
    ~Use() { slot_.users_.fetch_sub(1, std::memory_order_release); }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;
    T* get() const { return ptr_; }

   private:
    CallbackSlot& slot_;
    T* ptr_;
  };

  void Publish(T* p) { ptr_.store(p, std::memory_order_seq_cst); }
  // Audio side: clears the pointer if it is still `expected`; false when the window side took it
  // first (then the window side owns what it points to).
  bool TryClear(T* expected) {
    return ptr_.compare_exchange_strong(expected, nullptr, std::memory_order_seq_cst);
  }
  // Window side: clears the pointer and waits until every audio-side Use has ended; returns the
  // pointer it cleared (nullptr when the audio side had cleared it). Users are short (one
  // callback), so this spins with yields for microseconds at most.
  T* Take() {
    T* old = ptr_.exchange(nullptr, std::memory_order_seq_cst);
    while (users_.load(std::memory_order_seq_cst) != 0) std::this_thread::yield();
    return old;
  }
  void Detach() { Take(); }
  T* Peek() const { return ptr_.load(std::memory_order_acquire); }

 private:
  std::atomic<T*> ptr_{nullptr};
  std::atomic<int> users_{0};
};

}  // namespace quorvel::platform
