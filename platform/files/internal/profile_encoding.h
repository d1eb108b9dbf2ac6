// The encodings a profile file comes in: UTF-8, this platform's own, with or without a byte-order
// mark; UTF-16 with a mark, as Windows tools write it; GBK, as the program wrote it on Windows.
// A file keeps the encoding it has: its lines are split in that encoding, only the lines looked
// at are decoded, and only the lines written are encoded.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/text_encoding.h"

enum class ProfileEncoding { kUtf8, kMarkedUtf8, kUtf16Le, kUtf16Be, kGbk };

// The encoding a byte-order mark at the start of `head` names; kUtf8 when there is none.
ProfileEncoding MarkedEncoding(std::string_view head);
// The mark a file in the encoding starts with; empty for kUtf8 and kGbk.
std::string_view ByteOrderMark(ProfileEncoding encoding);
// "\n" in the encoding; its size is that of one code unit.
std::string_view LineBreak(ProfileEncoding encoding);
// Where the line that starts at `from` ends, its break included; npos when no break follows.
// The search begins `scanned` bytes into the line (a whole number of code units).
size_t LineEnd(std::string_view bytes, size_t from, ProfileEncoding encoding, size_t scanned = 0);

// Turns the bytes of a file into UTF-8 text and back. UTF-8 files are taken byte for byte: they
// may hold names from the disk that are not UTF-8.
class ProfileCodec {
 public:
  explicit ProfileCodec(ProfileEncoding encoding);

  // The text of the bytes; nothing when they are not valid in the encoding.
  std::optional<std::string> Decode(std::string_view bytes);
  // The bytes of the text; nothing when the encoding cannot hold it exactly.
  std::optional<std::string> Encode(std::string_view text);

 private:
  bool Bytewise(std::string_view text) const;

  ProfileEncoding encoding_;
  TextCodec codec_;
};
