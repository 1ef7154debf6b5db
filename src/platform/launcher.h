// Hands the user over to other programs: starts a program from a command line, opens a web
// address with the desktop's handler. Both return at once and never show anything themselves.
#pragma once

#include <QString>

namespace quorvel::ui {

// Starts the program that `command_line` names, with the arguments that follow it, detached (it
// runs on after this program ends) and without waiting for it. No shell ever reads the line: it is
// split at blanks, double quotes group words with blanks into one argument and a tripled double
// quote stands for a literal one, so ; | & $(...) and the like reach the program as plain text.
// A program name without a slash is looked up in PATH. Returns false when nothing was started
// (an empty line, a program that is missing or cannot run); callers may ignore it.
bool StartCommandLine(const QString& command_line);

// Opens `address` (e.g. "https://...") with the program the desktop associates with its scheme,
// normally the web browser. Returns false when the address is empty or invalid or nothing took it;
// callers may ignore it.
bool OpenAddress(const QString& address);

}  // namespace quorvel::ui
