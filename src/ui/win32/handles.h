// The Win32 types the toolkit's headers name, declared as <windows.h> declares them, so that the
// window's code can include the toolkit without <windows.h>: its macros (MMSYSERR_NOERROR,
// GMEM_FIXED, ...) would clash with the wave input layer's names of the same platform values
// (src/platform). Only the toolkit's .cpp files include <windows.h>.
#pragma once

#include <cstdint>

struct HWND__;
struct HDC__;
struct HBRUSH__;
struct HFONT__;
struct HBITMAP__;
struct HICON__;
struct tagDRAWITEMSTRUCT;
struct tagMSG;

namespace quorvel::ui::win32 {

using Window = HWND__*;
using DeviceContext = HDC__*;
using Brush = HBRUSH__*;
using FontHandle = HFONT__*;
using Bitmap = HBITMAP__*;
using Icon = HICON__*;
using DrawItem = tagDRAWITEMSTRUCT;
using Message = tagMSG;
// A window message's number and its two parameters, and a window procedure's result.
using MessageId = unsigned int;
using WParam = std::uintptr_t;
using LParam = std::intptr_t;
using Result = std::intptr_t;
using NotifyCode = unsigned short;

}  // namespace quorvel::ui::win32
