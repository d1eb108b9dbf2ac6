// How a text is shown on screen: the bytes it stands for (a backslash inside a file's name shows
// as the backslash it is), read as ShownText reads a name's bytes (UTF-8, else GBK as names from
// Windows archives come, else UTF-8 with replacement characters). The text itself never changes.
#pragma once

#include <QString>
#include <string_view>

QString DisplayText(std::string_view text);
