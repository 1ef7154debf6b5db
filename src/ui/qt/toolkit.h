// The window's toolkit for Qt builds: the classes of ui/controls.h, the form's window, the timer
// and the picture box, drawn with Qt. A target that builds the window with Qt has this folder on
// its include path (CMakeLists.txt), so "toolkit.h" names this file there.
#pragma once

#include "ui/qt/controls.h"
#include "ui/qt/form_window.h"
#include "ui/qt/picture_box.h"
#include "ui/qt/timer.h"
