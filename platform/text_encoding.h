// How bytes become text wherever their encoding is not declared or is a legacy one: names on the
// disk, song tags, the settings file and the playlist's order all decide here. Text is UTF-8;
// bytes that are not are read as GB18030 (of which GBK and GB2312 are the one- and two-byte
// part, as Chinese Windows writes them), and fields that claim ISO-8859-1 may also be Latin-1.
// Converters are opened at their first use, so a program that meets only UTF-8 loads none.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

bool IsUtf8(std::string_view bytes);
bool IsAscii(std::string_view bytes);

// Appends one code point (up to U+10FFFF) as UTF-8.
void AppendUtf8(std::string& text, uint32_t code_point);

enum class Encoding {
  kUtf16Le,
  kUtf16Be,
  kGbk,      // what Chinese Windows writes; only texts it can hold are encoded
  kGb18030,  // reads GBK as GBK does, and every other character too
};

// Converts whole texts between UTF-8 and one encoding (iconv). Each direction is opened at its
// first use; one codec serves one thread at a time.
class TextCodec {
 public:
  explicit TextCodec(Encoding encoding);
  ~TextCodec();
  TextCodec(const TextCodec&) = delete;
  TextCodec& operator=(const TextCodec&) = delete;

  // The UTF-8 text of the bytes; nothing when a byte of them is not valid in the encoding.
  std::optional<std::string> Decode(std::string_view bytes);
  // The bytes of the UTF-8 text; nothing when the encoding cannot hold all of it.
  std::optional<std::string> Encode(std::string_view text);

 private:
  struct Converter;
  Encoding encoding_;
  std::unique_ptr<Converter> decoder_, encoder_;
};

// The text of UTF-16 bytes (an even count; no byte-order mark), nothing when a surrogate is
// unpaired.
std::optional<std::string> Utf16Text(std::string_view bytes, bool big_endian);

// GB18030 bytes as UTF-8 text; nothing when they are not GB18030. Safe on any thread.
std::optional<std::string> Gb18030Text(std::string_view bytes);

// The text a name from the disk shows: UTF-8 as it is, else GB18030 (names from Windows
// archives), else UTF-8 with U+FFFD for each byte that does not fit. Safe on any thread.
std::string ShownText(std::string_view bytes);

// The text of a field that claims ISO-8859-1 (song tags), which many writers fill with their own
// encoding: UTF-8 when the bytes are valid UTF-8 with characters of more than one byte (and,
// where they read as GBK Chinese too, UTF-8 text in its own right); else GB18030 when they read
// as Chinese rather than as Latin-1 words ("Björk"); else Latin-1. text_encoding.cpp says how
// each is told. `filled`: the bytes fill a field of fixed length
// (ID3v1's), which may have cut the last character short. Safe on any thread.
std::string TextFromLatin1Field(std::string_view bytes, bool filled = false);
