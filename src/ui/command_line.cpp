#include "ui/command_line.h"

#include <cctype>
#include <cstdint>

namespace quorvel::ui {
namespace {

// The code point of the UTF-8 sequence at `text[i]` and its length in bytes; a byte that starts
// no valid sequence counts as itself, one byte long.
std::uint32_t CodePointAt(std::string_view text, std::size_t i, std::size_t& length) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  length = 1;
  std::size_t extra = 0;  // continuation bytes after the lead
  if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3;
  } else {
    return lead;
  }
  if (i + extra >= text.size()) return lead;
  std::uint32_t cp = lead & (0x7Fu >> (extra + 1));  // the lead's payload bits
  for (std::size_t k = 1; k <= extra; ++k) {
    if ((byte(i + k) & 0xC0u) != 0x80u) return lead;
    cp = (cp << 6) | (byte(i + k) & 0x3Fu);
  }
  length = extra + 1;
  return cp;
}

// White space as QChar::isSpace sees it: tab to carriage return, blank, U+0085, and the Unicode
// separators (Zs, Zl, Zp).
bool IsSpace(std::uint32_t cp) {
  if ((cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0) return true;
  return cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 ||
         cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

void AppendQuoted(std::string& line, const std::string& word) {
  line += '"';
  std::size_t backslashes = 0;
  for (char c : word) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes count as escapes only before a quote: double them there.
    line.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    line += c;
  }
  // ... and before the closing quote.
  line.append(2 * backslashes, '\\');
  line += '"';
}

}  // namespace

std::vector<std::string> SplitCommandLine(std::string_view command_line) {
  std::vector<std::string> words;
  std::string word;
  int quotes = 0;  // consecutive quotes just read
  bool quoted = false;
  for (std::size_t i = 0; i < command_line.size();) {
    std::size_t length = 1;
    const std::uint32_t cp = CodePointAt(command_line, i, length);
    if (cp == '"') {
      if (++quotes == 3) {
        quotes = 0;
        word += '"';
      }
      ++i;
      continue;
    }
    if (quotes == 1) quoted = !quoted;
    quotes = 0;
    if (!quoted && IsSpace(cp)) {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word.append(command_line.substr(i, length));
    }
    i += length;
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

std::string WindowsCommandLine(const std::vector<std::string>& words) {
  std::string line;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (i > 0) line += ' ';
    const bool plain = !word.empty() && word.find_first_of(" \t\n\v\"") == std::string::npos;
    if (plain) {
      line += word;
    } else if (i == 0) {
      // The program: Windows reads it up to the closing quote, with no escapes.
      line += '"' + word + '"';
    } else {
      AppendQuoted(line, word);
    }
  }
  return line;
}

bool IsHttpsAddress(std::string_view address) {
  constexpr std::string_view kScheme = "https://";
  if (address.size() <= kScheme.size()) return false;
  for (std::size_t i = 0; i < kScheme.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(address[i])) != kScheme[i]) return false;
  }
  for (char c : address) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7F || c == '"' || c == '<' || c == '>' || c == '\\') return false;
  }
  const char first = address[kScheme.size()];
  return first != '/' && first != '?' && first != '#' && first != ':' && first != '@';
}

}  // namespace quorvel::ui
