#include "platform/files/internal/reading_order.h"

#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <memory>
#include <numeric>

#include "platform/memory/internal/library_pages.h"
#include "platform/text_encoding.h"

namespace {

struct CollatorCloser {
  void operator()(UCollator* collator) const { ucol_close(collator); }
};
using Collator = std::unique_ptr<UCollator, CollatorCloser>;

// Unicode's collation for Chinese: Han characters by pinyin, simplified and traditional alike.
// Numbers compare by their value (full-width digits too); letter case and width are ignored, as
// a secondary strength has it, while accents still count. Chinese collation puts Han before every
// other script; the root order of scripts is taken instead, so that names in letters of any
// alphabet come before Chinese ones, as file managers list them. Nothing when the system's ICU
// has no such collation.
Collator ChineseCollator() {
  UErrorCode status = U_ZERO_ERROR;
  Collator collator(ucol_open("zh", &status));
  if (U_FAILURE(status)) return nullptr;
  ucol_setStrength(collator.get(), UCOL_SECONDARY);
  ucol_setAttribute(collator.get(), UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
  const int32_t root_order[] = {UCOL_REORDER_CODE_NONE};
  ucol_setReorderCodes(collator.get(), root_order, 1, &status);
  if (U_FAILURE(status)) return nullptr;
  return collator;
}

// The bytes whose order is the collation's order of the name's shown text. A name is at most 255
// bytes, so its text at most 255 UTF-16 units (a byte shown as U+FFFD is one).
std::string SortKey(const UCollator* collator, const std::string& name) {
  std::string text = ShownText(name);
  if (!collator) return text;
  std::u16string units(text.size(), u'\0');
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8(units.data(), static_cast<int32_t>(units.size()), &length, text.data(),
                static_cast<int32_t>(text.size()), &status);
  if (U_FAILURE(status)) return text;
  std::string key(4 * text.size() + 16, '\0');
  auto collate = [&] {
    return ucol_getSortKey(collator, units.data(), length, reinterpret_cast<uint8_t*>(key.data()),
                           static_cast<int32_t>(key.size()));
  };
  int32_t size = collate();
  if (size > static_cast<int32_t>(key.size())) {
    key.resize(static_cast<size_t>(size));
    size = collate();
  }
  key.resize(size > 0 ? static_cast<size_t>(size - 1) : 0);  // without the closing NUL
  return key;
}

}  // namespace

void SortInReadingOrder(std::vector<std::string>& names) {
  std::vector<std::string> keys;
  keys.reserve(names.size());
  {
    const Collator collator = ChineseCollator();
    for (const std::string& name : names) keys.push_back(SortKey(collator.get(), name));
  }
  // The collation's code and tables, about 2 MiB of ICU's files once read, serve only while a
  // folder's names are sorted: at start-up and when a folder is chosen.
  memory::ReleaseLibraryPages("libicu");
  // Places are sorted rather than the names, so that no text moves until each has its place.
  std::vector<size_t> order(names.size());
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](size_t x, size_t y) {
    const int c = keys[x].compare(keys[y]);
    return c != 0 ? c < 0 : names[x] < names[y];
  });
  std::vector<std::string> sorted;
  sorted.reserve(names.size());
  for (size_t i : order) sorted.push_back(std::move(names[i]));
  names = std::move(sorted);
}
