// Hands the user over to other programs: starts a program from a command line, opens a web
// address with the system's handler. Both return at once and never show anything themselves.
// Declared once; each toolkit's folder implements them with the system's own calls.
#pragma once

#include <string>

namespace quorvel::ui {

// Starts the program that `command_line` (UTF-8) names, with the arguments that follow it,
// detached (it runs on after this program ends) and without waiting for it; on Windows its window
// opens normally and gets the focus. No shell ever reads the line: SplitCommandLine
// (ui/command_line.h) cuts it into words, so ; | & $(...) and the like reach the program as plain
// text. A program name without a path is looked up as the system looks up programs (PATH; on
// Windows also the program's own and the system's folders). Returns false when nothing was started
// (an empty line, a program that is missing or cannot run); callers may ignore it.
bool StartCommandLine(const std::string& command_line);

// Opens `address` with the program the system associates with it, normally the web browser.
// With Qt any valid address goes to the desktop's handler of its scheme; on Windows only an
// https address (IsHttpsAddress) goes to the shell, which would also run a program or open a file.
// Returns false when the address is refused or nothing took it; callers may ignore it.
bool OpenAddress(const std::string& address);

}  // namespace quorvel::ui
