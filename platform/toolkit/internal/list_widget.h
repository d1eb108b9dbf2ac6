// The widget behind ListBox: a list view of the song list model.
#pragma once

#include <QListView>

#include "platform/toolkit/controls.h"
#include "platform/toolkit/internal/song_list_model.h"

namespace toolkit {

// Raises ListItemSelected for the user's selections only; the program's writes go around it.
class ListWidget : public QListView {
 public:
  explicit ListWidget(QWidget* parent);
  ListBox* owner = nullptr;
  int SelectedRow() const;
  SongListModel& Songs() const { return *songs_; }

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                       const QEvent* e) const override;

 private:
  SongListModel* songs_;    // a child of the widget
  quint64 last_press_ = 0;  // the time of the last left press, by the event's clock
};

}  // namespace toolkit
