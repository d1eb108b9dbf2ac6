// The order a file manager shows a folder's names in to a Chinese user: by the text each name
// displays (UTF-8, or GBK as names from Windows archives come), in Unicode's collation for
// Chinese (ICU): Chinese characters by pinyin, simplified and traditional alike; letter case
// ignored in every script; runs of digits (full-width ones too) compared by their value ("2.mp3"
// before "10.mp3"); names in letters before names in Chinese.
#pragma once

#include <string>
#include <vector>

// `names` are a folder's names as the disk gives them. Names that read the same (in other cases,
// other encodings, or with other zeros before a number) keep a fixed order, by their bytes.
void SortInReadingOrder(std::vector<std::string>& names);
