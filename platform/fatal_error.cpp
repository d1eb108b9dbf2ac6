/*
 * Builds the error box's text: a header, then an optional code line and an optional message line,
 * set apart by blank lines. A failed allocation is reported through ReportFatalError, which never
 * returns.
 */
#include "platform/fatal_error.h"

#include <cstdio>
#include <string>

Text FatalErrorText(std::string_view message, int code) {
  Text text = "运行时出错!\r\n\r\n";
  if (code != 0) text += "错误代码：" + std::to_string(code) + "\r\n\r\n";
  if (!message.empty()) text += "错误信息：" + Text(message) + "\r\n";
  return text;
}

void ReportAllocationFailure(size_t bytes) {
  char message[64];
  std::snprintf(message, sizeof message, "分配 %d 字节内存失败!", static_cast<int>(bytes));
  ReportFatalError(message, 0);
}
