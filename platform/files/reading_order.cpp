#include "platform/files/internal/reading_order.h"

#include <iconv.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/files/internal/profile_encoding.h"
#include "platform/gb18030.h"

namespace {

struct IconvCloser {
  void operator()(void* handle) const { iconv_close(static_cast<iconv_t>(handle)); }
};

// UTF-8 to GB18030; the converter is opened at the first text that needs it, so a folder of
// ASCII names never loads its tables.
class Gb18030Encoder {
 public:
  // Nothing when the text does not convert, or the system has no converter.
  std::optional<std::string> Encode(std::string_view text) {
    if (!tried_) {
      tried_ = true;
      iconv_t opened = iconv_open("GB18030", "UTF-8");
      if (opened != reinterpret_cast<iconv_t>(-1)) converter_.reset(opened);
    }
    if (!converter_) return std::nullopt;
    return ConvertWhole(static_cast<iconv_t>(converter_.get()), text);
  }

 private:
  bool tried_ = false;
  std::unique_ptr<void, IconvCloser> converter_;
};

// ASCII letters and Latin-1's capitals (À to Þ but ×) in lower case; UTF-8 keeps every other
// byte as it is, as no byte of a longer character is ASCII.
std::string LowerCase(std::string text) {
  for (size_t i = 0; i < text.size(); ++i) {
    auto b = static_cast<unsigned char>(text[i]);
    if (b >= 'A' && b <= 'Z') {
      text[i] = static_cast<char>(b + 0x20);
    } else if (b == 0xC3 && i + 1 < text.size()) {
      auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9E && next != 0x97)
        text[i + 1] = static_cast<char>(next + 0x20);
    }
  }
  return text;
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

// GB18030 bytes with their ASCII capitals in lower case; a trail byte that looks like one is left.
std::string LowerCaseGb18030(std::string bytes) {
  for (size_t i = 0; i < bytes.size(); i += std::max<size_t>(1, Gb18030Length(bytes, i)))
    if (bytes[i] >= 'A' && bytes[i] <= 'Z') bytes[i] = static_cast<char>(bytes[i] + 0x20);
  return bytes;
}

// The name's text as the list shows it, in lower case and GB18030. A name that is not UTF-8 is
// shown as GBK, whose bytes are GB18030's own. A name that is neither shows as replacement
// characters; its bytes stand for it.
std::string ReadingKey(const std::string& name, Gb18030Encoder& gb18030) {
  if (!IsUtf8(name))
    return WithNumbersByValue(IsGb18030(name) ? LowerCaseGb18030(name) : std::string(name));
  std::string lower = LowerCase(name);
  // ASCII is the same bytes in both.
  if (std::all_of(lower.begin(), lower.end(), [](char c) { return (c & 0x80) == 0; }))
    return WithNumbersByValue(lower);
  std::optional<std::string> key = gb18030.Encode(lower);
  return WithNumbersByValue(key ? *key : lower);
}

}  // namespace

void SortInReadingOrder(std::vector<std::string>& names) {
  Gb18030Encoder gb18030;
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
