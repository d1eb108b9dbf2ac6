#include "platform/files/profile_file.h"

#include <fcntl.h>
#include <sys/file.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/files/internal/profile_encoding.h"
#include "platform/files/internal/profile_location.h"
#include "platform/files/internal/profile_storage.h"
#include "platform/files/internal/regular_file.h"
#include "platform/files/native_path.h"

namespace {

constexpr size_t kReadLimit = 10239;  // a 10240-byte buffer with its terminator

std::string_view SkipControlAndBlank(std::string_view text) {
  size_t at = 0;
  while (at < text.size() && static_cast<unsigned char>(text[at]) >= 0x01 &&
         static_cast<unsigned char>(text[at]) <= 0x20)
    ++at;
  return text.substr(at);
}

std::string_view Trim(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// One line of a profile file, terminator left out.
struct Line {
  enum Kind { kOther, kSection, kKey } kind = kOther;
  std::string_view name;   // section or key name, trimmed
  std::string_view value;  // trimmed, one pair of surrounding quotes removed
  size_t value_at = 0;     // where the text after "=" starts in the line
};

Line Parse(std::string_view raw) {
  Line line;
  std::string_view text = Trim(raw);
  if (text.empty() || text.front() == ';' || text.front() == '#') return line;
  if (text.front() == '[') {
    size_t close = text.find(']');
    line.kind = Line::kSection;
    line.name =
        Trim(text.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
    return line;
  }
  size_t equals = raw.find('=');
  if (equals == std::string_view::npos) return line;
  line.kind = Line::kKey;
  line.name = Trim(raw.substr(0, equals));
  line.value_at = equals + 1;
  std::string_view value = Trim(raw.substr(equals + 1));
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
    value = value.substr(1, value.size() - 2);
  line.value = value;
  return line;
}

// A value that Trim or the quote rule would change is written between quotes.
std::string Quoted(std::string_view value) {
  bool needs =
      !value.empty() && (Trim(value).size() != value.size() ||
                         (value.size() >= 2 && value.front() == '"' && value.back() == '"'));
  return needs ? "\"" + std::string(value) + "\"" : std::string(value);
}

// A line without its break.
std::string_view Body(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  return line;
}

// The line of `bytes` that starts at `at`, its break included.
std::string_view LineAt(std::string_view bytes, size_t at, ProfileEncoding encoding) {
  size_t end = LineEnd(bytes, at, encoding);
  return bytes.substr(at, end == std::string_view::npos ? end : end - at);
}

// Follows the lines of a file to the key in the section; a later section of the same name is
// searched too.
struct KeySearch {
  KeySearch(std::string_view section, std::string_view key) : section(section), key(key) {}

  std::string_view section, key;
  bool in_section = false, section_seen = false;
  std::optional<std::string> value;

  // Whether the line could change the search. A GBK line is of the same kind before and after
  // decoding (its first byte starts a character, and "=" is never part of one), so only these
  // lines need decoding.
  bool Matters(std::string_view line) const {
    Line::Kind kind = Parse(Body(line)).kind;
    return kind == Line::kSection || (kind == Line::kKey && in_section);
  }

  // Takes the next line; true when it holds the key.
  bool Take(std::string_view line) {
    Line parsed = Parse(Body(line));
    if (parsed.kind == Line::kSection) {
      in_section = SameName(parsed.name, section);
      section_seen = section_seen || in_section;
    } else if (in_section && parsed.kind == Line::kKey && SameName(parsed.name, key)) {
      value = std::string(parsed.value.substr(0, kReadLimit));
      return true;
    }
    return false;
  }
};

std::optional<std::string> FindMarked(ProfileLines& lines, KeySearch search) {
  ProfileCodec codec(lines.Encoding());
  std::string_view raw;
  while (lines.Next(raw)) {
    std::optional<std::string> text = codec.Decode(raw);
    if (text && search.Take(*text)) return search.value;
  }
  return std::nullopt;
}

// A file without a byte-order mark is UTF-8 where it spells the section in UTF-8, so that the
// names from the disk that the program stored keep their bytes; the section spelled in GBK counts
// only where it is not. A GBK file from Windows to which a UTF-8 section was added later reads
// the later one.
std::optional<std::string> FindUnmarked(ProfileLines& lines, KeySearch utf8) {
  ProfileCodec codec(ProfileEncoding::kGbk);
  KeySearch gbk = utf8;
  std::string_view raw;
  while (lines.Next(raw)) {
    if (utf8.Take(raw)) return utf8.value;
    if (utf8.section_seen || gbk.value || !gbk.Matters(raw)) continue;
    if (std::optional<std::string> text = codec.Decode(raw)) gbk.Take(*text);
  }
  return utf8.section_seen ? std::nullopt : gbk.value;
}

// The encoding to write a file without a mark in, by the rule it is read by; a file without the
// section is GBK when it is not UTF-8 but GBK throughout.
ProfileEncoding UnmarkedEncoding(std::string_view bytes, std::string_view section) {
  ProfileCodec gbk(ProfileEncoding::kGbk);
  bool gbk_section = false;
  for (size_t at = 0; at < bytes.size();) {
    std::string_view raw = LineAt(bytes, at, ProfileEncoding::kUtf8);
    at += raw.size();
    Line line = Parse(Body(raw));
    if (line.kind != Line::kSection) continue;
    if (SameName(line.name, section)) return ProfileEncoding::kUtf8;
    std::optional<std::string> text = gbk.Decode(raw);
    gbk_section = gbk_section || (text && SameName(Parse(Body(*text)).name, section));
  }
  if (gbk_section) return ProfileEncoding::kGbk;
  return !IsUtf8(bytes) && gbk.Decode(bytes) ? ProfileEncoding::kGbk : ProfileEncoding::kUtf8;
}

// Where the key's line lies, or else where a new key line goes.
struct Place {
  bool section = false, key = false;
  size_t begin = 0, end = 0;  // the key's line; for a new line both are where it goes
};

// The first section of the name counts for a write; a line that does not decode is no key.
Place FindPlace(std::string_view bytes, ProfileEncoding encoding, ProfileCodec& codec,
                std::string_view section, std::string_view key) {
  Place place;
  for (size_t at = ByteOrderMark(encoding).size(); at < bytes.size();) {
    std::string_view raw = LineAt(bytes, at, encoding);
    size_t next = at + raw.size();
    std::optional<std::string> text = codec.Decode(raw);
    Line line = text ? Parse(Body(*text)) : Line();
    if (line.kind == Line::kSection) {
      if (place.section) break;
      if (SameName(line.name, section)) place = {true, false, next, next};
    } else if (place.section && line.kind == Line::kKey && SameName(line.name, key)) {
      return {true, true, at, next};
    } else if (place.section && (!text || !Trim(*text).empty())) {
      place.begin = place.end =
          next;  // new keys go after the section's last line that is not blank
    }
    at = next;
  }
  return place;
}

// The file's bytes with the value stored; nothing when the file's encoding cannot hold it.
std::optional<std::string> Edited(std::string_view bytes, ProfileEncoding encoding,
                                  std::string_view section, std::string_view key,
                                  std::string_view value) {
  std::string_view line_break = LineBreak(encoding);
  size_t mark = ByteOrderMark(encoding).size();
  if ((bytes.size() - mark) % line_break.size() != 0)
    return std::nullopt;  // half a UTF-16 character
  ProfileCodec codec(encoding);
  Place place = FindPlace(bytes, encoding, codec, Trim(section), Trim(key));
  std::string text;
  if (place.key) {
    std::string old = codec.Decode(bytes.substr(place.begin, place.end - place.begin)).value_or("");
    std::string_view body = Body(old), ending = std::string_view(old).substr(body.size());
    text = std::string(body.substr(0, Parse(body).value_at)) +
           Quoted(value);  // the key as the file spells it
    text += ending.find('\n') == std::string_view::npos ? "\r\n" : ending;
  } else {
    if (!place.section) place.begin = place.end = bytes.size();
    // Only a line break ends a line for the reader: a last line without one (a lone "\r" too) gets
    // one.
    if (place.end > mark && !bytes.substr(0, place.end).ends_with(line_break)) text = "\r\n";
    if (!place.section) text += "[" + std::string(section) + "]\r\n";
    text += std::string(key) + "=" + Quoted(value) + "\r\n";
  }
  std::optional<std::string> encoded = codec.Encode(text);
  if (!encoded) return std::nullopt;
  return std::string(bytes.substr(0, place.begin)) + *encoded +
         std::string(bytes.substr(place.end));
}

QByteArray LocatedPath(std::string_view path) {
  return ProfileLocation(QByteArray::fromStdString(NativePath(path)));
}

}  // namespace

Text ReadProfileText(std::string_view path, std::string_view section, std::string_view key,
                     std::optional<std::string_view> fallback) {
  path = SkipControlAndBlank(path);
  section = SkipControlAndBlank(section);
  key = SkipControlAndBlank(key);
  if (path.empty() || section.empty() || key.empty()) return Text();
  struct stat info {};
  Descriptor file(OpenRegularFile(LocatedPath(path).constData(), O_RDONLY, info));
  std::optional<std::string> value;
  if (file.get() >= 0) {
    // A file another program still rewrites after a moment is read as it is.
    (void)LockProfile(file.get(), LOCK_SH);
    ProfileLines lines(file.get());
    KeySearch search(Trim(section), Trim(key));
    value = lines.Encoding() == ProfileEncoding::kUtf8 ? FindUnmarked(lines, search)
                                                       : FindMarked(lines, search);
  }
  return value ? *value : Text(fallback.value_or(std::string_view()));
}

bool WriteProfileText(std::string_view path, std::string_view section, std::string_view key,
                      std::string_view value) {
  if (value.find_first_of("\r\n") != std::string_view::npos) return false;
  QByteArray native = QByteArray::fromStdString(NativePath(path));
  QByteArray located = ProfileLocation(native);
  QString location = QFile::decodeName(located);
  struct stat old {};
  Descriptor file(OpenRegularFile(located.constData(), O_RDWR, old));
  if (file.get() < 0) {
    if (errno != ENOENT) return false;  // not a file, or one this user may not write
    if (located != native)
      QDir().mkpath(QFileInfo(location).absolutePath());  // the user's configuration folder
    std::optional<std::string> content = Edited("", ProfileEncoding::kUtf8, section, key, value);
    return content && StoreProfile(location, *content, -1, nullptr);
  }
  // A file that nobody may write stays as it is, even for root.
  if ((old.st_mode & 0222) == 0) return false;
  // Locked before it is read, so that another program's rewrite in place is never read half
  // done; a file still locked after a moment may only be replaced whole.
  bool locked = LockProfile(file.get(), LOCK_EX);
  // A file that cannot be read whole is never replaced: what was not read would be lost.
  std::optional<std::string> bytes = ReadProfileBytes(file.get());
  if (!bytes) return false;
  ProfileEncoding encoding = MarkedEncoding(*bytes);
  if (encoding == ProfileEncoding::kUtf8) encoding = UnmarkedEncoding(*bytes, Trim(section));
  std::optional<std::string> content = Edited(*bytes, encoding, section, key, value);
  // Nor does a write make a file longer than a read looks at.
  return content && content->size() <= kProfileLimit &&
         StoreProfile(location, *content, locked ? file.get() : -1, &old);
}
