// The rules of the launcher (ui/launcher.h) that do not depend on the system: how a command line
// is cut into a program and its arguments, how those are written again for Windows' process
// creation, and which addresses the donation button may hand to Windows' shell.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quorvel::ui {

// Splits a UTF-8 command line into words, as Qt's QProcess::splitCommand does: words end at white
// space (ASCII blanks, tabs and line ends, and Unicode's spaces); double quotes group a stretch
// with blanks into the word they stand in and are dropped; three double quotes in a row stand for
// one literal quote. Nothing else is special: ; | & $(...) ' * ~ are plain characters. An empty
// pair of quotes adds nothing. Malformed UTF-8 bytes are kept as they are.
//   `prog "two words" say"""hi"""` -> {"prog", "two words", "say\"hi\""}
std::vector<std::string> SplitCommandLine(std::string_view command_line);

// Writes `words` as one Windows command line that the C runtime's argument parsing (and
// CommandLineToArgvW) cuts back into exactly these words: a word with a blank, a tab or a quote,
// or an empty one, goes in double quotes, with its quotes and the backslashes before them
// escaped. The first word is the program; a program name cannot hold a quote and is only
// quoted when it holds a blank.
//   words [C:\A B\x.exe] [a b] [q"] [end\] -> "C:\A B\x.exe" "a b" "q\"" end\ (one line)
std::string WindowsCommandLine(const std::vector<std::string>& words);

// True for an address the donation button may open on Windows: "https://" (the scheme in any
// case) followed by a host, and no blank, control character or quote anywhere. Anything else
// (a file, a program, another scheme) could make the shell run something.
bool IsHttpsAddress(std::string_view address);

}  // namespace quorvel::ui
