#include "platform/files/internal/profile_encoding.h"

#include <QByteArrayView>
#include <algorithm>

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF", kUtf16LeMark = "\xFF\xFE",
                           kUtf16BeMark = "\xFE\xFF";
const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

const char* IconvName(ProfileEncoding encoding) {
  switch (encoding) {
    case ProfileEncoding::kUtf16Le:
      return "UTF-16LE";
    case ProfileEncoding::kUtf16Be:
      return "UTF-16BE";
    case ProfileEncoding::kGbk:
      return "GBK";
    default:
      return nullptr;
  }
}

iconv_t OpenConverter(const char* to, const char* from) {
  return to && from ? iconv_open(to, from) : kNoConverter;
}

}  // namespace

std::optional<std::string> ConvertWhole(iconv_t converter, std::string_view in) {
  if (converter == kNoConverter) return std::nullopt;
  iconv(converter, nullptr, nullptr, nullptr, nullptr);  // no state left from an earlier failure
  // Twice the input is room enough: no conversion here more than doubles a text (ASCII to UTF-16,
  // UTF-8 to GB18030).
  std::string out(in.size() * 2 + 4, '\0');
  char* source = const_cast<char*>(in.data());
  size_t source_left = in.size();
  char* target = out.data();
  size_t target_left = out.size();
  if (iconv(converter, &source, &source_left, &target, &target_left) == static_cast<size_t>(-1))
    return std::nullopt;
  out.resize(out.size() - target_left);
  return out;
}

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

bool IsUtf8(std::string_view bytes) {
  return QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())).isValidUtf8();
}

ProfileCodec::ProfileCodec(ProfileEncoding encoding)
    : encoding_(encoding),
      decoder_(OpenConverter("UTF-8", IconvName(encoding))),
      encoder_(OpenConverter(IconvName(encoding), "UTF-8")) {}

ProfileCodec::~ProfileCodec() {
  if (decoder_ != kNoConverter) iconv_close(decoder_);
  if (encoder_ != kNoConverter) iconv_close(encoder_);
}

// UTF-8 files pass as they are, and so does ASCII in GBK, which is the same bytes.
bool ProfileCodec::Bytewise(std::string_view text) const {
  if (encoding_ == ProfileEncoding::kUtf8 || encoding_ == ProfileEncoding::kMarkedUtf8) return true;
  return encoding_ == ProfileEncoding::kGbk && std::all_of(text.begin(), text.end(), [](char c) {
           return static_cast<unsigned char>(c) < 0x80;
         });
}

std::optional<std::string> ProfileCodec::Decode(std::string_view bytes) {
  if (Bytewise(bytes)) return std::string(bytes);
  return ConvertWhole(decoder_, bytes);
}

std::optional<std::string> ProfileCodec::Encode(std::string_view text) {
  if (Bytewise(text)) return std::string(text);
  std::optional<std::string> bytes = ConvertWhole(encoder_, text);
  // Only bytes that read back as the very text are written: a value must come back as it went in.
  if (!bytes || Decode(*bytes) != text) return std::nullopt;
  return bytes;
}
