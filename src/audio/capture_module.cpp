#include "audio/capture_module.h"

#include <algorithm>
#include <cstring>

#include "audio/block_path.h"
#include "support/conversions.h"

namespace quorvel::Module1 {

using namespace quorvel::platform;

std::int32_t lngResult = 0;
std::string strErrorText(200, '\0');
HWAVEIN hWaveIn = 0;
WAVEFORMATEX wfx;
HGLOBAL hBufferMem = 0;
WAVEHDR whdr;
bool blnCapturing = false;
std::int32_t lngBufferBytes = 0;

namespace {

Hooks g_hooks;
// Devices whose close failed. Every later StopInput tries again, so a fault that passes leaves no
// device open behind it.
std::vector<HWAVEIN> g_unclosed;

// Forwards the layer's done notice to g_hooks.block_done. Installed only while that hook is set,
// and removed (waiting out a call in progress) before g_hooks changes.
void NotifyBlockDone(void* /*context*/) { g_hooks.block_done(); }
constexpr WaveDoneNotifier kBlockDoneNotifier{&NotifyBlockDone, nullptr};

void InstallHooks(Hooks hooks) {
  waveInSetDoneNotifier(nullptr);
  g_hooks = std::move(hooks);
  if (g_hooks.block_done) waveInSetDoneNotifier(&kBlockDoneNotifier);
}

constexpr std::uint32_t kHeaderBytes = sizeof(WAVEHDR);
// The capability record is passed without its last field, so the query writes 46 bytes at most.
constexpr std::uint32_t kCapsBytes = offsetof(WAVEINCAPSA, wReserved1);
constexpr std::size_t kErrorTextChars = 200;

// Fetches the layer's text for lngResult into strErrorText (keeping 200 characters) and shows it up
// to its first NUL. If the layer gives no text, the previous text is shown.
void ReportError() {
  char buffer[kErrorTextChars];
  std::memcpy(buffer, strErrorText.data(), kErrorTextChars);
  waveInGetErrorTextA(static_cast<MMRESULT>(lngResult), buffer, kErrorTextChars);
  strErrorText.assign(buffer, kErrorTextChars);
  if (g_hooks.error_box) g_hooks.error_box(strErrorText.substr(0, strErrorText.find('\0')));
}

// Rate for the format: the rate text's value rounded halves to even. A value that does not fit a
// signed 32-bit number (huge, inf, NaN) gives 0; a negative one stays out of the accepted range
// once stored unsigned. Either way the open refuses it with the format error.
std::uint32_t RateFromText() {
  const std::string text = g_hooks.rate_text ? g_hooks.rate_text() : std::string();
  return static_cast<std::uint32_t>(RoundToInt32(Val(text)).value_or(0));
}

}  // namespace

void SetHooks(Hooks hooks) { InstallHooks(std::move(hooks)); }

bool StartInput() {
  if (blnCapturing) return true;

  wfx.wBitsPerSample = 16;
  wfx.wFormatTag = WAVE_FORMAT_PCM;
  wfx.nChannels = 1;
  wfx.nSamplesPerSec = RateFromText();
  wfx.nBlockAlign = static_cast<std::uint16_t>(
      RoundToInt16(wfx.wBitsPerSample * wfx.nChannels / 8.0).value_or(0));
  wfx.nAvgBytesPerSec = wfx.nBlockAlign * wfx.nSamplesPerSec;  // wraps for a refused rate
  wfx.cbSize = 0;

  // A size that is not positive allocates nothing; the prepare then refuses the empty header.
  hBufferMem = GlobalAlloc(GMEM_ZEROINIT, static_cast<std::size_t>(std::max(lngBufferBytes, 0)));
  whdr.lpData = GlobalLock(hBufferMem);

  whdr.dwBufferLength = static_cast<std::uint32_t>(std::max(lngBufferBytes, 0));
  whdr.dwBytesRecorded = 0;
  whdr.dwFlags.store(0, std::memory_order_relaxed);
  whdr.dwLoops = 0;

  lngResult = static_cast<std::int32_t>(waveInOpen(&hWaveIn, 0, &wfx, 0, 0, 0));
  if (lngResult != 0) {
    ReportError();
    return false;
  }
  lngResult = static_cast<std::int32_t>(waveInPrepareHeader(hWaveIn, &whdr, kHeaderBytes));
  if (lngResult != 0) ReportError();
  lngResult = static_cast<std::int32_t>(waveInStart(hWaveIn));
  lngResult = static_cast<std::int32_t>(waveInAddBuffer(hWaveIn, &whdr, kHeaderBytes));
  if (lngResult != 0) ReportError();

  blnCapturing = true;
  return true;
}

bool CheckInput() {
  if (!blnCapturing) return false;
  const MMRESULT failure = waveInGetDeviceError(hWaveIn);
  if (failure == MMSYSERR_NOERROR || failure == MMSYSERR_INVALHANDLE) return false;
  // Cleared before the box: its event loop may run a tick, which must not report it again.
  blnCapturing = false;
  lngResult = static_cast<std::int32_t>(failure);
  ReportError();
  return true;
}

void StopInput() {
  blnCapturing = false;
  waveInReset(hWaveIn);
  waveInStop(hWaveIn);
  waveInUnprepareHeader(hWaveIn, &whdr, kHeaderBytes);
  GlobalFree(hBufferMem);
  // The block is gone: nothing may read it through the header any more.
  whdr.lpData = nullptr;
  std::erase_if(g_unclosed, [](HWAVEIN h) {
    waveInReset(h);
    const MMRESULT r = waveInClose(h);
    return r == MMSYSERR_NOERROR || r == MMSYSERR_INVALHANDLE;
  });
  const MMRESULT closed = waveInClose(hWaveIn);
  // A handle the layer does not know (0 after a failed open, or closed already) needs no retry.
  if (closed != MMSYSERR_NOERROR && closed != MMSYSERR_INVALHANDLE &&
      std::find(g_unclosed.begin(), g_unclosed.end(), hWaveIn) == g_unclosed.end())
    g_unclosed.push_back(hWaveIn);
}

bool BlockReady() {
  return blnCapturing && (whdr.dwFlags.load(std::memory_order_acquire) & WHDR_DONE) != 0;
}

std::int32_t BlockRate() { return static_cast<std::int32_t>(wfx.nSamplesPerSec); }

std::int32_t ListInputDevices(std::vector<std::string>& names) {
  const std::uint32_t count = waveInGetNumDevs();
  if (count == 0) return 0;
  names.assign(static_cast<std::size_t>(count) + 1, std::string());
  for (std::uint32_t i = 1; i <= count; ++i) {
    WAVEINCAPSA caps;
    std::memset(caps.szPname, ' ', sizeof caps.szPname);
    waveInGetDevCapsA(i - 1, &caps, kCapsBytes);
    const char* begin = caps.szPname;
    const char* end = std::find(begin, begin + sizeof caps.szPname, '\0');
    std::string name(begin, end);
    // A field without a NUL (a query that wrote no name, or a 32-byte name) is kept whole, less
    // its trailing blanks.
    if (end == begin + sizeof caps.szPname) name.erase(name.find_last_not_of(' ') + 1);
    names[i] = std::move(name);
  }
  return static_cast<std::int32_t>(std::min<std::uint32_t>(count, INT32_MAX));
}

std::uint64_t InputOverflows() { return waveInGetOverflowCount(); }

void ReadSample(std::int32_t index, double& value) {
  const std::int64_t offset = std::int64_t{wfx.nBlockAlign} * index;
  if (whdr.lpData == nullptr || offset < 0 || offset + 2 > std::int64_t{whdr.dwBufferLength}) {
    value = 0.0;
    return;
  }
  // Little-endian signed 16 bits, whatever the host's byte order.
  const auto* bytes = reinterpret_cast<const unsigned char*>(whdr.lpData + offset);
  const auto sample = static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8));
  value = ScaleSample(sample);
}

void ResetForTests() {
  waveInReset(hWaveIn);
  waveInUnprepareHeader(hWaveIn, &whdr, kHeaderBytes);
  waveInClose(hWaveIn);
  for (HWAVEIN h : g_unclosed) {
    waveInReset(h);
    waveInClose(h);
  }
  g_unclosed.clear();
  GlobalFree(hBufferMem);
  lngResult = 0;
  strErrorText.assign(kErrorTextChars, '\0');
  hWaveIn = 0;
  wfx = WAVEFORMATEX{};
  hBufferMem = 0;
  whdr.lpData = nullptr;
  whdr.dwBufferLength = 0;
  whdr.dwBytesRecorded = 0;
  whdr.dwUser = 0;
  whdr.dwFlags.store(0);
  whdr.dwLoops = 0;
  blnCapturing = false;
  lngBufferBytes = 0;
  InstallHooks(Hooks{});
}

}  // namespace quorvel::Module1
