// The window's toolkit for Windows builds: the classes of ui/controls.h, the form's window, the
// timer and the picture box, made of Win32 windows. A target that builds the window with Win32
// has this folder on its include path (windows/CMakeLists.txt), so "toolkit.h" names this file.
#pragma once

#include "ui/win32/controls.h"
#include "ui/win32/form_window.h"
#include "ui/win32/picture_box.h"
#include "ui/win32/timer.h"
