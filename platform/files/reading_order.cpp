#include "platform/files/internal/reading_order.h"

#include <QString>
#include <algorithm>
#include <optional>
#include <string_view>

#include "platform/gb18030.h"
#include "platform/text_encoding.h"

namespace {

// The text with letters of every script in one case (Ｂ as ｂ, Σ as σ), and full-width digits as
// the digits they are, so that their numbers compare by value too.
std::string Folded(const std::string& text) {
  // Beside ASCII, CJK punctuation, kana and ideographs (U+3000 to U+9FFF, UTF-8 leads E3 to E9)
  // have neither case nor digits: most Chinese names need no more than ASCII's lower case.
  bool only_ascii_letters = true;
  for (size_t i = 0; i < text.size() && only_ascii_letters;) {
    auto lead = static_cast<unsigned char>(text[i]);
    only_ascii_letters = lead < 0x80 || (lead >= 0xE3 && lead <= 0xE9);
    i += lead < 0x80 ? 1 : 3;
  }
  if (only_ascii_letters) {
    std::string lower = text;
    for (char& c : lower)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 0x20);
    return lower;
  }
  QString folded =
      QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toCaseFolded();
  for (QChar& c : folded)
    if (c.unicode() >= 0xFF10 && c.unicode() <= 0xFF19) c = QChar(u'0' + (c.unicode() - 0xFF10));
  return folded.toStdString();
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// GB18030 text whose bytes compare as its characters do, with each run of digits made to compare
// by its value: the run's first digit stands for it (no other character lies between the digits,
// so any of them sorts the same against the rest), then the run's length without its leading
// zeros, then those digits. A name is at most 255 bytes, and so is a run.
std::string WithNumbersByValue(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (size_t i = 0; i < text.size();) {
    if (!IsDigit(text[i])) {
      size_t length = std::max<size_t>(1, Gb18030Length(text, i));
      out.append(text.substr(i, length));
      i += length;
      continue;
    }
    size_t end = i;
    while (end < text.size() && IsDigit(text[end])) ++end;
    size_t first = i;
    while (first + 1 < end && text[first] == '0') ++first;
    out.push_back('0');
    out.push_back(static_cast<char>(std::min<size_t>(end - first, 255)));
    out.append(text.substr(first, end - first));
    i = end;
  }
  return out;
}

// The name's text as the list shows it, folded and in GB18030. A name that is not UTF-8 shows
// as GBK; one that is neither shows as replacement characters, and its bytes stand for it.
std::string ReadingKey(const std::string& name, TextCodec& gb18030) {
  std::optional<std::string> shown = IsUtf8(name) ? name : Gb18030Text(name);
  if (!shown) return WithNumbersByValue(name);
  std::string folded = Folded(*shown);
  if (IsAscii(folded)) return WithNumbersByValue(folded);  // the same bytes in GB18030
  std::optional<std::string> key = gb18030.Encode(folded);
  return WithNumbersByValue(key ? *key : folded);
}

}  // namespace

void SortInReadingOrder(std::vector<std::string>& names) {
  TextCodec gb18030(Encoding::kGb18030);  // opened at the first name that needs it
  std::vector<std::string> keys;
  keys.reserve(names.size());
  for (const std::string& name : names) keys.push_back(ReadingKey(name, gb18030));
  // Places are sorted rather than the names, so that no text moves until each has its place.
  std::vector<size_t> order(names.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t x, size_t y) {
    int c = keys[x].compare(keys[y]);
    return c != 0 ? c < 0 : names[x] < names[y];
  });
  std::vector<std::string> sorted;
  sorted.reserve(names.size());
  for (size_t i : order) sorted.push_back(std::move(names[i]));
  names = std::move(sorted);
}
