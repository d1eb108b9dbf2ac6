#include "platform/files/native_path.h"

namespace {

// U+F05C and U+F05D in UTF-8.
constexpr std::string_view kBackslashInName = "\xEF\x81\x9C";
constexpr std::string_view kMark = "\xEF\x81\x9D";

bool At(std::string_view text, size_t at, std::string_view what) {
  return text.substr(at, what.size()) == what;
}

// The bytes behind a program text, its separating backslashes turned into `separator`.
QByteArray Unmapped(std::string_view text, char separator) {
  QByteArray bytes;
  bytes.reserve(static_cast<qsizetype>(text.size()));
  for (size_t at = 0; at < text.size();) {
    bool marked = At(text, at, kMark) && (At(text, at + kMark.size(), kBackslashInName) ||
                                          At(text, at + kMark.size(), kMark));
    if (marked) {
      at += kMark.size();
      bytes.append(text.data() + at, static_cast<qsizetype>(kMark.size()));
      at += kMark.size();
    } else if (At(text, at, kBackslashInName)) {
      bytes.append('\\');
      at += kBackslashInName.size();
    } else {
      bytes.append(text[at] == '\\' ? separator : text[at]);
      ++at;
    }
  }
  return bytes;
}

}  // namespace

QByteArray NativePath(std::string_view path) { return Unmapped(path, '/'); }

QByteArray NameBytes(std::string_view text) { return Unmapped(text, '\\'); }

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
