// The window's icon in a desktop's D-Bus notification area (an org.kde.StatusNotifierItem, as KDE
// and waybar show them). It is registered with the area's watcher now and whenever a watcher comes
// to the bus later: a panel started after the program, or started again, shows the icon.
#pragma once

#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QImage>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <vector>

namespace desktop {

class StatusNotifierItem : public QObject {
  Q_OBJECT
 public:
  StatusNotifierItem(const std::vector<QImage>& images, const QString& tip, QObject* parent);
  ~StatusNotifierItem() override;

  void SetLook(const std::vector<QImage>& images, const QString& tip);
  const std::vector<QImage>& Images() const { return images_; }
  QString Tip() const { return tip_; }
  // A watcher has taken the icon and a panel (its host) is there to show it.
  bool AreaPresent() const { return registered_ && host_; }

  enum class Click { Primary, Context };

 signals:
  void Clicked(desktop::StatusNotifierItem::Click click);

 private slots:
  void RegisterWithArea();
  void CheckHost();

 private:
  void Ask(const QDBusMessage& call, std::function<void(const QDBusMessage&)> answered);

  std::vector<QImage> images_;
  QString tip_;
  QString service_;
  QDBusServiceWatcher area_;
  QTimer retry_;
  bool registered_ = false;  // the watcher took the icon
  bool host_ = false;        // the watcher has a panel that shows icons
};

}  // namespace desktop
