/*
 * Shows a modal folder chooser titled and labelled with the prompt and returns the chosen folder
 * as program text, or the empty text when nothing is chosen. Qt's file dialog is embedded in an
 * outer dialog whose accept and reject follow its own; afterwards the window that was active
 * before is raised and activated again.
 */
#include "platform/toolkit/folder_picker.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "platform/files/native_path.h"
#include "platform/toolkit/internal/display_text.h"

Text BrowseForFolder(std::string_view prompt) {
  // A QPointer, since that window may be destroyed while the picker runs; it is then null and left
  // alone at the end.
  QPointer<QWidget> was_active = QApplication::activeWindow();
  QDialog picker(was_active);
  picker.setObjectName(QStringLiteral("folder-picker"));
  picker.setWindowTitle(DisplayText(prompt));
  picker.setWindowModality(Qt::ApplicationModal);
  auto* layout = new QVBoxLayout(&picker);
  auto* label = new QLabel(DisplayText(prompt), &picker);
  layout->addWidget(label);
  // Qt's own dialog, embedded: drawn in the program's visual style on every desktop.
  auto* folders = new QFileDialog(&picker, QString(), QStringLiteral("/"));
  // The Widget flag makes the file dialog a child inside the layout rather than a window of its
  // own.
  folders->setWindowFlags(Qt::Widget);
  folders->setOption(QFileDialog::DontUseNativeDialog);
  folders->setOption(QFileDialog::ShowDirsOnly);
  folders->setFileMode(QFileDialog::Directory);
  folders->setAcceptMode(QFileDialog::AcceptOpen);
  layout->addWidget(folders);
  QObject::connect(folders, &QFileDialog::accepted, &picker, &QDialog::accept);
  QObject::connect(folders, &QFileDialog::rejected, &picker, &QDialog::reject);
  picker.resize(640, 420);

  Text chosen;
  if (picker.exec() == QDialog::Accepted && !folders->selectedFiles().isEmpty()) {
    QString path = QDir::cleanPath(folders->selectedFiles().first());
    // The path's bytes in the local file-system encoding, as the disk names it.
    QByteArray bytes = QFile::encodeName(path);
    // A trailing slash is dropped except on the root itself: "/music/" becomes "/music", while "/"
    // stays "/".
    if (bytes.size() > 1 && bytes.endsWith('/')) bytes.chop(1);
    chosen = ProgramText(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
  }
  if (was_active) {
    was_active->raise();
    was_active->activateWindow();
  }
  return chosen;
}
