#include "platform/files/internal/profile_encoding.h"

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF", kUtf16LeMark = "\xFF\xFE",
                           kUtf16BeMark = "\xFE\xFF";

// The converter for a file in the encoding; the lines of a UTF-8 file pass byte for byte and never
// open it.
Encoding Converted(ProfileEncoding encoding) {
  switch (encoding) {
    case ProfileEncoding::kUtf16Le:
      return Encoding::kUtf16Le;
    case ProfileEncoding::kUtf16Be:
      return Encoding::kUtf16Be;
    default:
      return Encoding::kGbk;
  }
}

}  // namespace

ProfileEncoding MarkedEncoding(std::string_view head) {
  if (head.starts_with(kUtf8Mark)) return ProfileEncoding::kMarkedUtf8;
  if (head.starts_with(kUtf16LeMark)) return ProfileEncoding::kUtf16Le;
  if (head.starts_with(kUtf16BeMark)) return ProfileEncoding::kUtf16Be;
  return ProfileEncoding::kUtf8;
}

std::string_view ByteOrderMark(ProfileEncoding encoding) {
  switch (encoding) {
    case ProfileEncoding::kMarkedUtf8:
      return kUtf8Mark;
    case ProfileEncoding::kUtf16Le:
      return kUtf16LeMark;
    case ProfileEncoding::kUtf16Be:
      return kUtf16BeMark;
    default:
      return {};
  }
}

std::string_view LineBreak(ProfileEncoding encoding) {
  using namespace std::string_view_literals;
  switch (encoding) {
    case ProfileEncoding::kUtf16Le:
      return "\n\0"sv;
    case ProfileEncoding::kUtf16Be:
      return "\0\n"sv;
    default:
      return "\n"sv;
  }
}

size_t LineEnd(std::string_view bytes, size_t from, ProfileEncoding encoding, size_t scanned) {
  std::string_view line_break = LineBreak(encoding);
  size_t unit = line_break.size();
  if (unit == 1) {
    size_t at = bytes.find('\n', from + scanned);
    return at == std::string_view::npos ? at : at + 1;
  }
  for (size_t at = from + scanned; at + unit <= bytes.size(); at += unit)
    if (bytes.substr(at, unit) == line_break) return at + unit;
  return std::string_view::npos;
}

ProfileCodec::ProfileCodec(ProfileEncoding encoding)
    : encoding_(encoding), codec_(Converted(encoding)) {}

// UTF-8 files pass as they are, and so does ASCII in GBK, which is the same bytes.
bool ProfileCodec::Bytewise(std::string_view text) const {
  if (encoding_ == ProfileEncoding::kUtf8 || encoding_ == ProfileEncoding::kMarkedUtf8) return true;
  return encoding_ == ProfileEncoding::kGbk && IsAscii(text);
}

std::optional<std::string> ProfileCodec::Decode(std::string_view bytes) {
  if (Bytewise(bytes)) return std::string(bytes);
  return codec_.Decode(bytes);
}

std::optional<std::string> ProfileCodec::Encode(std::string_view text) {
  if (Bytewise(text)) return std::string(text);
  std::optional<std::string> bytes = codec_.Encode(text);
  // Only bytes that read back as the very text are written: a value must come back as it went in.
  if (!bytes || Decode(*bytes) != text) return std::nullopt;
  return bytes;
}
