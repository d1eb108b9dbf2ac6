#include "platform/text_encoding.h"

#include <iconv.h>

#include <algorithm>

namespace {

uint8_t Byte(std::string_view bytes, size_t at) { return static_cast<uint8_t>(bytes[at]); }

bool InRange(uint8_t b, uint8_t low, uint8_t high) { return b >= low && b <= high; }

// The length of the well-formed UTF-8 character at `at`; 0 where none starts (a stray or missing
// continuation byte, an overlong form, a surrogate, or past U+10FFFF).
size_t Utf8Length(std::string_view bytes, size_t at) {
  const uint8_t lead = Byte(bytes, at);
  const size_t length = lead < 0x80                 ? 1
                        : InRange(lead, 0xC2, 0xDF) ? 2
                        : InRange(lead, 0xE0, 0xEF) ? 3
                        : InRange(lead, 0xF0, 0xF4) ? 4
                                                    : 0;
  if (length == 0 || at + length > bytes.size()) return 0;
  uint32_t c = length == 1 ? lead : lead & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) {
    const uint8_t next = Byte(bytes, at + k);
    if ((next & 0xC0) != 0x80) return 0;
    c = c << 6 | (next & 0x3F);
  }
  constexpr uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < kLeast[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return length;
}

// Whether the bytes are the start of a UTF-8 character cut short: a lead byte and fewer
// continuation bytes than it announces.
bool IsCutUtf8Character(std::string_view bytes) {
  if (bytes.empty() || bytes.size() > 3) return false;
  const uint8_t lead = Byte(bytes, 0);
  const size_t length = InRange(lead, 0xC2, 0xDF)   ? 2
                        : InRange(lead, 0xE0, 0xEF) ? 3
                        : InRange(lead, 0xF0, 0xF4) ? 4
                                                    : 0;
  return bytes.size() < length &&
         std::all_of(bytes.begin() + 1, bytes.end(), [](char b) { return (b & 0xC0) == 0x80; });
}

std::string Latin1Text(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size() * 2);
  for (char b : bytes) AppendUtf8(text, static_cast<uint8_t>(b));
  return text;
}

bool IsAsciiLetter(uint8_t b) { return InRange(b | 0x20, 'a', 'z'); }
// À to ÿ without × and ÷.
bool IsLatin1Letter(uint8_t b) { return b >= 0xC0 && b != 0xD7 && b != 0xF7; }
// À to Þ.
bool IsLatin1Capital(uint8_t b) { return InRange(b, 0xC0, 0xDE); }

// Latin-1 words carry their accented letters one at a time between plain letters ("Björk",
// "Mötley Crüe"), now and then two in a row ("Canção"). A Chinese text in GBK is runs of two
// bytes per character, all high, and a name or title is seldom one character glued to Latin
// letters. So the bytes read as Latin-1 words when each run of high bytes is one byte long, or
// two bytes that are both Latin-1 letters and touch a Latin letter.
bool LooksLikeLatin1Words(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size();) {
    if (Byte(bytes, i) < 0x80) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < bytes.size() && Byte(bytes, end) >= 0x80) ++end;
    if (end - i > 2) return false;
    if (end - i == 2) {
      // Two accented letters in a row are of one case ("ção", "ÇÃO"); GBK's "你" after "Love"
      // reads as "Ää", which no Latin word holds.
      const bool letters = IsLatin1Letter(Byte(bytes, i)) && IsLatin1Letter(Byte(bytes, i + 1)) &&
                           IsLatin1Capital(Byte(bytes, i)) == IsLatin1Capital(Byte(bytes, i + 1));
      const bool in_word = (i > 0 && IsAsciiLetter(Byte(bytes, i - 1))) ||
                           (end < bytes.size() && IsAsciiLetter(Byte(bytes, end)));
      if (!letters || !in_word) return false;
    }
    i = end;
  }
  return true;
}

std::optional<std::string> ChineseText(std::string_view bytes) {
  if (LooksLikeLatin1Words(bytes)) return std::nullopt;
  return Gb18030Text(bytes);
}

// The code point of the well-formed UTF-8 character of `length` bytes at `at`.
uint32_t CodePoint(std::string_view bytes, size_t at, size_t length) {
  uint32_t c = length == 1 ? Byte(bytes, at) : Byte(bytes, at) & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) c = c << 6 | (Byte(bytes, at + k) & 0x3F);
  return c;
}

// The letters of the alphabets whose words UTF-8 writes in characters of two bytes.
struct Alphabet {
  uint32_t first, last;
  bool latin;
};
constexpr Alphabet kAlphabets[] = {
    {0xC0, 0x24F, true},    // Latin-1's letters, Latin Extended-A and -B (pinyin's ǎ ǐ ǒ ǔ)
    {0x386, 0x3CE, false},  // Greek
    {0x400, 0x45F, false},  // Cyrillic
    {0x5D0, 0x5EA, false},  // Hebrew
    {0x621, 0x64A, false},  // Arabic
};

const Alphabet* AlphabetOf(uint32_t c) {
  if (c == 0xD7 || c == 0xF7) return nullptr;  // × and ÷
  for (const Alphabet& alphabet : kAlphabets)
    if (c >= alphabet.first && c <= alphabet.last) return &alphabet;
  return nullptr;
}

// Whether valid UTF-8 reads as text in its own right. Two GBK bytes of a Chinese character are
// a UTF-8 character now and then (one in seven of the common ones), and two or three such in a
// row are UTF-8 of characters from scattered blocks: 扫频 is "ɨƵ". Text written in UTF-8 holds
// characters of three or four bytes (Chinese, kana, punctuation, emoji), or of two bytes as words
// of one alphabet: Latin letters beside plain ones ("Björk"), or two or more Greek, Cyrillic,
// Hebrew or Arabic ones together.
bool ReadsAsUtf8Text(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const size_t length = Utf8Length(text, i);
    const uint32_t c = CodePoint(text, i, length);
    if (length == 1) {
      ++i;
      continue;
    }
    if (length > 2) {
      // Private use, and the planes past the emoji's and the rarer Chinese characters', hold
      // nothing that a tag says.
      const bool meant =
          !(c >= 0xE000 && c <= 0xF8FF) &&
          (c < 0x10000 || (c >= 0x1F000 && c <= 0x1FAFF) || (c >= 0x20000 && c <= 0x2A6DF));
      if (!meant) return false;
      i += length;
      continue;
    }
    const Alphabet* alphabet = AlphabetOf(c);
    if (!alphabet) return false;
    size_t end = i, letters = 0;
    while (end < text.size() && Utf8Length(text, end) == 2 &&
           AlphabetOf(CodePoint(text, end, 2)) == alphabet) {
      end += 2;
      ++letters;
    }
    const bool beside_letter = (i > 0 && IsAsciiLetter(Byte(text, i - 1))) ||
                               (end < text.size() && IsAsciiLetter(Byte(text, end)));
    if (!beside_letter && (alphabet->latin || letters < 2)) return false;
    i = end;
  }
  return true;
}

// Whether the bytes are UTF-8 that was meant as such: valid, with characters of more than one
// byte, and where they read as GBK Chinese too, UTF-8 text in its own right.
bool MeantAsUtf8(std::string_view bytes) {
  return !IsAscii(bytes) && IsUtf8(bytes) && (ReadsAsUtf8Text(bytes) || !ChineseText(bytes));
}

const char* IconvName(Encoding encoding) {
  switch (encoding) {
    case Encoding::kUtf16Le:
      return "UTF-16LE";
    case Encoding::kUtf16Be:
      return "UTF-16BE";
    case Encoding::kGbk:
      return "GBK";
    case Encoding::kGb18030:
      return "GB18030";
  }
  return "";
}

}  // namespace

struct TextCodec::Converter {
  Converter(const char* to, const char* from) : handle(iconv_open(to, from)) {}
  ~Converter() {
    if (handle != reinterpret_cast<iconv_t>(-1)) iconv_close(handle);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // The whole text converted, at most doubling in size: no conversion here more than doubles a
  // text (ASCII to UTF-16, two GBK bytes to three of UTF-8); nothing when a byte does not convert
  // or the system has no such converter.
  std::optional<std::string> Convert(std::string_view in) const {
    if (handle == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    iconv(handle, nullptr, nullptr, nullptr, nullptr);  // no state left from an earlier failure
    std::string out(in.size() * 2 + 4, '\0');
    char* source = const_cast<char*>(in.data());
    size_t source_left = in.size();
    char* target = out.data();
    size_t target_left = out.size();
    if (iconv(handle, &source, &source_left, &target, &target_left) == static_cast<size_t>(-1))
      return std::nullopt;
    out.resize(out.size() - target_left);
    return out;
  }

  iconv_t handle;
};

TextCodec::TextCodec(Encoding encoding) : encoding_(encoding) {}
TextCodec::~TextCodec() = default;

std::optional<std::string> TextCodec::Decode(std::string_view bytes) {
  if (!decoder_) decoder_ = std::make_unique<Converter>("UTF-8", IconvName(encoding_));
  return decoder_->Convert(bytes);
}

std::optional<std::string> TextCodec::Encode(std::string_view text) {
  if (!encoder_) encoder_ = std::make_unique<Converter>(IconvName(encoding_), "UTF-8");
  return encoder_->Convert(text);
}

bool IsUtf8(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size();) {
    const size_t length = Utf8Length(bytes, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

bool IsAscii(std::string_view bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](char b) { return (b & 0x80) == 0; });
}

void AppendUtf8(std::string& text, uint32_t c) {
  if (c < 0x80) {
    text.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    text.push_back(static_cast<char>(0xC0 | c >> 6));
    text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    text.push_back(static_cast<char>(0xE0 | c >> 12));
    text.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
    text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    text.push_back(static_cast<char>(0xF0 | c >> 18));
    text.push_back(static_cast<char>(0x80 | (c >> 12 & 0x3F)));
    text.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
    text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::optional<std::string> Utf16Text(std::string_view bytes, bool big_endian) {
  auto unit = [&](size_t at) -> uint32_t {
    const uint8_t first = Byte(bytes, at), second = Byte(bytes, at + 1);
    return big_endian ? first << 8 | second : second << 8 | first;
  };
  std::string text;
  text.reserve(bytes.size() * 3 / 2);
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    uint32_t c = unit(i);
    if (c >= 0xDC00 && c <= 0xDFFF) return std::nullopt;
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 3 >= bytes.size()) return std::nullopt;
      const uint32_t low = unit(i + 2);
      if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
      c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
      i += 2;
    }
    AppendUtf8(text, c);
  }
  return text;
}

std::optional<std::string> Gb18030Text(std::string_view bytes) {
  if (IsAscii(bytes)) return std::string(bytes);  // the same bytes in GB18030
  // iconv handles hold conversion state: one per thread that reads such text (the window's, a
  // playback's), opened when it first does.
  thread_local TextCodec gb18030(Encoding::kGb18030);
  return gb18030.Decode(bytes);
}

std::string ShownText(std::string_view bytes) {
  if (IsUtf8(bytes)) return std::string(bytes);
  if (std::optional<std::string> chinese = Gb18030Text(bytes)) return *chinese;
  std::string text;
  text.reserve(bytes.size() * 3);
  for (size_t i = 0; i < bytes.size();) {
    const size_t length = Utf8Length(bytes, i);
    if (length == 0) {
      AppendUtf8(text, 0xFFFD);
      ++i;
    } else {
      text.append(bytes.substr(i, length));
      i += length;
    }
  }
  return text;
}

std::string TextFromLatin1Field(std::string_view bytes, bool filled) {
  if (IsAscii(bytes) || MeantAsUtf8(bytes)) return std::string(bytes);
  // A field's fixed length (ID3v1's 30 bytes) may have cut the last character short: what comes
  // before it counts, and the piece is left out.
  for (size_t cut = 1; filled && cut <= 3 && cut < bytes.size(); ++cut) {
    const std::string_view whole = bytes.substr(0, bytes.size() - cut);
    if (IsCutUtf8Character(bytes.substr(whole.size())) && MeantAsUtf8(whole))
      return std::string(whole);
  }
  if (std::optional<std::string> chinese = ChineseText(bytes)) return *chinese;
  if (filled && Byte(bytes, bytes.size() - 1) >= 0x80) {
    if (std::optional<std::string> chinese = ChineseText(bytes.substr(0, bytes.size() - 1)))
      return *chinese;
  }
  return Latin1Text(bytes);
}
