/*
 * Maps between program texts and disk bytes with two private-use characters. kBackslashInName
 * stands for a backslash byte inside a name, and kMark escapes either character when it is itself
 * part of a name. ProgramText escapes, and Unmapped undoes it. The program's backslash separators
 * become "/" for NativePath and stay "\" for NameBytes.
 */
#include "platform/files/native_path.h"

namespace {

// U+F05C and U+F05D in UTF-8.
constexpr std::string_view kBackslashInName = "\xEF\x81\x9C";
constexpr std::string_view kMark = "\xEF\x81\x9D";

bool At(std::string_view text, size_t at, std::string_view what) {
  return text.substr(at, what.size()) == what;
}

// The bytes behind a program text, its separating backslashes turned into `separator`.
std::string Unmapped(std::string_view text, char separator) {
  std::string bytes;
  bytes.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    // A mark counts only before one of the two characters, which are then copied as they are. A
    // mark before anything else is an ordinary character.
    bool marked = At(text, at, kMark) && (At(text, at + kMark.size(), kBackslashInName) ||
                                          At(text, at + kMark.size(), kMark));
    if (marked) {
      at += kMark.size();
      bytes.append(text.substr(at, kMark.size()));
      at += kMark.size();
    } else if (At(text, at, kBackslashInName)) {
      bytes.push_back('\\');
      at += kBackslashInName.size();
    } else {
      bytes.push_back(text[at] == '\\' ? separator : text[at]);
      ++at;
    }
  }
  return bytes;
}

}  // namespace

std::string NativePath(std::string_view path) { return Unmapped(path, '/'); }

std::string NameBytes(std::string_view text) { return Unmapped(text, '\\'); }

Text ProgramText(std::string_view native) {
  Text text;
  text.reserve(native.size());
  for (size_t at = 0; at < native.size();) {
    if (At(native, at, kBackslashInName) || At(native, at, kMark)) {
      text.append(kMark);
      text.append(native.substr(at, kMark.size()));
      at += kMark.size();
    } else if (native[at] == '\\') {
      text.append(kBackslashInName);
      ++at;
    } else {
      text.push_back(native[at++]);
    }
  }
  return text;
}
