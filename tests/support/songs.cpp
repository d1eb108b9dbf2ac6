/*
 * Builds test audio. MakeSong computes a 16-bit PCM WAV of a sine whose pitch may change over time
 * and writes it beside the target. It then runs the lame command line to encode the WAV to the
 * target path and removes the WAV. The tag helpers assemble ID3v2.3 tags as byte strings, either
 * text frames or one large picture frame. PrependTag writes such a tag in front of an existing
 * file.
 */
#include "tests/support/songs.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <random>
#include <vector>

namespace testing_support {
namespace {

// Little-endian, as both the WAV header and its samples need.
void Put16(std::string& out, uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}
void Put32(std::string& out, uint32_t v) {
  Put16(out, static_cast<uint16_t>(v & 0xFFFF));
  Put16(out, static_cast<uint16_t>(v >> 16));
}

std::string Quoted(const std::string& path) {
  std::string quoted = "'";
  // Wraps the path in single quotes for the shell. Each quote inside becomes '\'' (close, escaped
  // quote, reopen), so a path with spaces or quotes reaches lame as one argument.
  for (char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

Song Tone(double seconds, double hertz, const std::string& lame) {
  // Always 44100 Hz stereo; the tone function ignores the time it is given.
  return Song{seconds, 44100, 2, [hertz](double) { return hertz; }, lame};
}

Song ShortTone() { return Tone(0.5); }

std::string MakeSong(const std::string& path, const Song& song) {
  // The frame count is truncated: 0.5 s at 44100 Hz gives 22050 frames.
  size_t frames = static_cast<size_t>(song.seconds * song.rate);
  std::string wav = "RIFF";
  // The RIFF size counts the bytes after this field: 36 header bytes plus the data. Example: 22050
  // stereo frames give 36 + 88200.
  Put32(wav, static_cast<uint32_t>(36 + frames * song.channels * 2));
  wav += "WAVEfmt ";
  // A 16-byte fmt chunk follows: format 1 (PCM), channels, rate, byte rate rate*channels*2, block
  // align channels*2, and 16 bits per sample.
  Put32(wav, 16);
  Put16(wav, 1);
  Put16(wav, static_cast<uint16_t>(song.channels));
  Put32(wav, static_cast<uint32_t>(song.rate));
  Put32(wav, static_cast<uint32_t>(song.rate * song.channels * 2));
  Put16(wav, static_cast<uint16_t>(song.channels * 2));
  Put16(wav, 16);
  wav += "data";
  Put32(wav, static_cast<uint32_t>(frames * song.channels * 2));
  double phase = 0;
  for (size_t i = 0; i < frames; ++i) {
    // The phase is accumulated step by step rather than computed as 2πft, so a changing frequency
    // still gives a continuous wave without jumps.
    phase += 2 * M_PI * song.tone(static_cast<double>(i) / song.rate) / song.rate;
    // Amplitude 12000 stays below the 16-bit limit and well above FirstSound's default level of
    // 2000.
    auto sample = static_cast<int16_t>(std::lround(12000 * std::sin(phase)));
    for (int c = 0; c < song.channels; ++c) Put16(wav, static_cast<uint16_t>(sample));
  }
  std::string wav_path = path + ".wav";
  std::ofstream(wav_path, std::ios::binary) << wav;
  std::string command = "lame --quiet " + song.lame + " " + Quoted(wav_path) + " " + Quoted(path);
  int rc = std::system(command.c_str());
  // The WAV is removed whether or not lame succeeded.
  std::remove(wav_path.c_str());
  return rc == 0 ? path : std::string();
}

namespace {

std::string BigEndian32(uint32_t value) {
  return std::string{static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                     static_cast<char>(value >> 8), static_cast<char>(value)};
}

std::string Frame23(const std::string& name, const std::string& body) {
  // A v2.3 frame header is the four-character name, then the size as a plain big-endian 32-bit
  // number (unlike the tag's size), then two zero flag bytes.
  return name + BigEndian32(static_cast<uint32_t>(body.size())) + std::string("\0\0", 2) + body;
}

std::string Tag23(const std::string& frames) {
  auto size = static_cast<uint32_t>(frames.size());
  std::string tag = std::string("ID3\x03\x00\x00", 6);
  // The tag size is synchsafe: 7 bits per byte, with each top bit clear. Example: 300 bytes become
  // 00 00 02 2C.
  for (int shift : {21, 14, 7, 0}) tag.push_back(static_cast<char>((size >> shift) & 0x7F));
  return tag + frames;
}

}  // namespace

std::string Id3v2TextTag(const std::vector<std::pair<std::string, std::string>>& frames) {
  std::string all;
  // The leading zero byte is the frame's encoding byte, ISO-8859-1; the body bytes follow
  // unchanged.
  for (const auto& [name, body] : frames) all += Frame23(name, '\0' + body);
  return Tag23(all);
}

bool PrependTag(const std::string& path, const std::string& tag) {
  std::ifstream in(path, std::ios::binary);
  std::string song((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A missing or unreadable file returns false before anything is truncated; reaching end of file
  // is the normal outcome.
  if (!in.good() && !in.eof()) return false;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << tag << song;
  return out.good();
}

std::string Id3v2Tag(size_t picture_bytes) {
  // The seed is fixed, so calls with the same size yield the same bytes.
  std::mt19937 random(11);
  // The APIC body before the picture data: encoding byte 0, the MIME type and its terminator, a
  // picture-type byte, and the empty description's terminator.
  std::string frame_body = std::string("\0image/jpeg\0\x03\0", 14);
  for (size_t i = 0; i < picture_bytes; ++i) frame_body.push_back(static_cast<char>(random()));
  // Sync-like bytes on purpose: a frame header that a careless scanner would take.
  for (size_t at = 100; at + 4 < frame_body.size(); at += 5000)
    frame_body.replace(at, 4, "\xFF\xFB\x90\x64", 4);
  return Tag23(Frame23("APIC", frame_body));
}

}  // namespace testing_support
