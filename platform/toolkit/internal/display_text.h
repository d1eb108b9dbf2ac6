// How a text is shown on screen: the bytes it stands for (a backslash inside a file's name shows
// as the backslash it is), as UTF-8 when they are valid UTF-8, else GBK (names from Windows
// archives), else UTF-8 with replacement characters. The text itself never changes.
#pragma once

#include <QString>
#include <string_view>

QString DisplayText(std::string_view text);
