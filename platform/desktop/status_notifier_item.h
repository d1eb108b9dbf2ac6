// The window's icon in a desktop's D-Bus notification area (an org.kde.StatusNotifierItem, as KDE
// and waybar show them). It is registered with the area's watcher now and whenever a watcher comes
// to the bus later: a panel started after the program, or started again, shows the icon.
#pragma once

#include <QDBusServiceWatcher>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>

namespace desktop {

class StatusNotifierItem : public QObject {
  Q_OBJECT
 public:
  // area_present: an area is known to be on the bus now.
  StatusNotifierItem(const QList<QImage>& images, const QString& tip, bool area_present,
                     QObject* parent);
  ~StatusNotifierItem() override;

  void SetLook(const QList<QImage>& images, const QString& tip);
  QList<QImage> Images() const { return images_; }
  QString Tip() const { return tip_; }
  // The bus name of the item's own, as the area lists it.
  QString Service() const { return service_; }
  // An area is on the bus and has taken the icon.
  bool AreaPresent() const { return area_present_; }

  enum class Click { Primary, Context };

 signals:
  void Clicked(desktop::StatusNotifierItem::Click click);

 private:
  void RegisterWithArea();

  QList<QImage> images_;
  QString tip_;
  QString service_;
  QDBusServiceWatcher area_;
  bool area_present_ = false;
};

}  // namespace desktop
