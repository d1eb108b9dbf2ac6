/*
 * Keeps every song's bytes end to end in one shared buffer, with each row holding only its start
 * offset and an index into a list of distinct folder strings, so a row ends where the next row
 * starts or at the buffer's end. Append is the only way rows are added, and it reserves memory
 * before telling the view, so a failed allocation leaves both model and view unchanged. data
 * decodes a row's bytes for display and accessibility, while Bytes and Folder give views into the
 * stored text.
 */
#include "platform/toolkit/internal/song_list_model.h"

#include <algorithm>
#include <limits>
#include <new>

#include "platform/toolkit/internal/display_text.h"

namespace toolkit {

int SongListModel::rowCount(const QModelIndex& parent) const {
  // A list model is flat: only the invisible root has rows, so any valid parent gets zero.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant SongListModel::data(const QModelIndex& index, int role) const {
  // Unknown rows and other roles get an empty QVariant, and the view falls back to its defaults.
  if (!index.isValid() || !Has(index.row())) return {};
  if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
    return DisplayText(Bytes(index.row()));
  return {};
}

int SongListModel::Append(std::string_view bytes) {
  int row = static_cast<int>(rows_.size());
  // Rows are numbered by int, so at INT_MAX rows no further row can be numbered; -1 reports the
  // failure.
  if (row == std::numeric_limits<int>::max()) return -1;
  // Offsets are uint32_t, so the whole buffer must stay within that range; writing the check as a
  // subtraction keeps the check itself from overflowing.
  if (bytes.size() > std::numeric_limits<uint32_t>::max() - bytes_.size()) return -1;
  // Room first, growing geometrically, so that the view is told of a row only once it fits.
  try {
    // Row capacity starts at 64 and then doubles: 64, 128, 256.
    if (rows_.size() == rows_.capacity()) rows_.reserve(std::max<size_t>(64, rows_.capacity() * 2));
    if (bytes_.size() + bytes.size() > bytes_.capacity())
      bytes_.reserve(std::max(bytes_.size() + bytes.size(), bytes_.capacity() * 2));
  } catch (const std::bad_alloc&) {
    return -1;
  }
  beginInsertRows(QModelIndex(), row, row);
  // The new row starts at the current end of the buffer and has no folder (-1); its end is never
  // stored.
  rows_.push_back({static_cast<uint32_t>(bytes_.size()), -1});
  bytes_.append(bytes);
  endInsertRows();
  return row;
}

std::string_view SongListModel::Bytes(int row) const {
  if (!Has(row)) return {};
  // Example: offsets 0 and 5 with 9 bytes stored give row 0 bytes 0 to 4 and row 1 bytes 5 to 8.
  return std::string_view(bytes_).substr(rows_[row].offset, End(row) - rows_[row].offset);
}

size_t SongListModel::End(int row) const {
  return static_cast<size_t>(row) + 1 < rows_.size() ? rows_[row + 1].offset : bytes_.size();
}

std::string_view SongListModel::Folder(int row) const {
  // A row with no folder set, or an unknown row, yields an empty view.
  if (!Has(row) || rows_[row].folder < 0) return {};
  return folders_[rows_[row].folder];
}

void SongListModel::SetFolder(int row, std::string_view folder) {
  if (!Has(row)) return;
  // Songs come a folder at a time: the newest folder is almost always the one.
  for (int i = static_cast<int>(folders_.size()) - 1; i >= 0; --i) {
    if (folders_[i] == folder) {
      rows_[row].folder = i;
      return;
    }
  }
  try {
    folders_.emplace_back(folder);
  } catch (const std::bad_alloc&) {
    // If allocation fails, the row keeps the folder it had before.
    return;
  }
  rows_[row].folder = static_cast<int>(folders_.size()) - 1;
}

}  // namespace toolkit
