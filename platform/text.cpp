/*
 * Joins text parts with a single reservation of their total length, which reports a failed
 * allocation, and compares texts byte by byte as unsigned char.
 */
#include "platform/text.h"

#include <cstdio>
#include <new>
#include <stdexcept>

#include "platform/fatal_error.h"

Text JoinText(std::initializer_list<std::string_view> parts) {
  size_t length = 0;
  for (auto part : parts) length += part.size();
  Text joined;
  try {
    joined.reserve(length);
  } catch (const std::bad_alloc&) {
    ReportAllocationFailure(length + 1);
  } catch (const std::length_error&) {
    ReportAllocationFailure(length + 1);
  }
  for (auto part : parts) joined.append(part);
  return joined;
}

int CompareText(std::string_view a, std::string_view b) {
  // std::string_view compares through char_traits<char>, which orders as unsigned char.
  int c = a.compare(b);
  // Only the sign of compare's result is defined; it is narrowed to -1, 0 or 1.
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}
