// The shape of GB18030 text (GBK and GB2312 are its one- and two-byte part), for code that walks
// such bytes without decoding them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// The length of the GB18030 character at `at`: 1 for ASCII, 2 for a lead 0x81-0xFE with a trail
// 0x40-0x7E or 0x80-0xFE, 4 for lead, digit, lead, digit; 0 where none starts. A trail may be an
// ASCII letter and the second and fourth byte of four are ASCII digits, so bytes must be walked
// a character at a time.
inline size_t Gb18030Length(std::string_view bytes, size_t at) {
  auto byte = [&](size_t i) { return static_cast<uint8_t>(bytes[i]); };
  auto in = [](uint8_t b, uint8_t low, uint8_t high) { return b >= low && b <= high; };
  const uint8_t lead = byte(at);
  if (lead < 0x80) return 1;
  if (!in(lead, 0x81, 0xFE) || at + 1 >= bytes.size()) return 0;
  const uint8_t trail = byte(at + 1);
  if (in(trail, 0x40, 0x7E) || in(trail, 0x80, 0xFE)) return 2;
  const bool four = in(trail, 0x30, 0x39) && at + 3 < bytes.size() &&
                    in(byte(at + 2), 0x81, 0xFE) && in(byte(at + 3), 0x30, 0x39);
  return four ? 4 : 0;
}

// Whether the bytes are whole GB18030 characters.
inline bool IsGb18030(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size();) {
    const size_t length = Gb18030Length(bytes, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}
