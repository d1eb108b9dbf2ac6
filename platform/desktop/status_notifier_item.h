// The window's icon in a desktop's D-Bus notification area (an org.kde.StatusNotifierItem, as KDE
// and waybar show them). It is registered with the area's watcher now and whenever a watcher comes
// to the bus later: a panel started after the program, or started again, shows the icon.
#pragma once

#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

namespace desktop {

class StatusNotifierItem : public QObject {
  Q_OBJECT
 public:
  StatusNotifierItem(const QList<QImage>& images, const QString& tip, QObject* parent);
  ~StatusNotifierItem() override;

  void SetLook(const QList<QImage>& images, const QString& tip);
  QList<QImage> Images() const { return images_; }
  QString Tip() const { return tip_; }
  // The bus name of the item's own, as the area lists it.
  QString Service() const { return service_; }
  // A watcher has taken the icon and a panel (its host) is there to show it.
  bool AreaPresent() const { return registered_ && host_; }

  enum class Click { Primary, Context };

 signals:
  void Clicked(desktop::StatusNotifierItem::Click click);

 private slots:
  void HostChanged();

 private:
  void RegisterWithArea();
  void Ask(const QDBusMessage& call, std::function<void(const QDBusMessage&)> answered);

  QList<QImage> images_;
  QString tip_;
  QString service_;
  QDBusServiceWatcher area_;
  QTimer retry_;
  bool registered_ = false;  // the watcher took the icon
  bool host_ = false;        // the watcher has a panel that shows icons
};

}  // namespace desktop
