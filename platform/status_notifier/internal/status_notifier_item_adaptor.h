// The org.kde.StatusNotifierItem interface of the item's object: the icon's look for the panel,
// and the panel's calls when the icon is clicked.
#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QList>
#include <QString>

namespace desktop {

class StatusNotifierItem;

// One picture of the icon: ARGB32 pixels, each in network byte order.
struct ItemPixmap {
  // argb holds width × height × 4 bytes, rows top to bottom: a 16 × 16 picture gives 1024 bytes.
  int width = 0, height = 0;
  QByteArray argb;
};
using ItemPixmaps = QList<ItemPixmap>;

// Sent as one D-Bus structure in the order of its fields; ToolTip fills only the title, with the
// item's tip.
struct ItemToolTip {
  QString icon_name;
  ItemPixmaps images;
  QString title, text;
};

// Most properties are fixed values: Empty and NoPixmaps answer every name and picture the icon
// does not use. Only Id, Title, IconPixmap and ToolTip read the program or the item.
class StatusNotifierItemAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
  Q_PROPERTY(QString Category READ Category)
  Q_PROPERTY(QString Id READ Id)
  Q_PROPERTY(QString Title READ Title)
  Q_PROPERTY(QString Status READ Status)
  Q_PROPERTY(int WindowId READ WindowId)
  Q_PROPERTY(QString IconName READ Empty)
  Q_PROPERTY(desktop::ItemPixmaps IconPixmap READ IconPixmap)
  Q_PROPERTY(QString OverlayIconName READ Empty)
  Q_PROPERTY(desktop::ItemPixmaps OverlayIconPixmap READ NoPixmaps)
  Q_PROPERTY(QString AttentionIconName READ Empty)
  Q_PROPERTY(desktop::ItemPixmaps AttentionIconPixmap READ NoPixmaps)
  Q_PROPERTY(QString AttentionMovieName READ Empty)
  Q_PROPERTY(desktop::ItemToolTip ToolTip READ ToolTip)
  Q_PROPERTY(bool ItemIsMenu READ ItemIsMenu)

 public:
  explicit StatusNotifierItemAdaptor(StatusNotifierItem* item);
  // Must have run before any property of these types is read; the item's constructor calls it
  // before it makes the adaptor.
  static void RegisterTypes();

  QString Category() const { return QStringLiteral("ApplicationStatus"); }
  QString Id() const;
  QString Title() const;
  QString Status() const { return QStringLiteral("Active"); }
  int WindowId() const { return 0; }
  QString Empty() const { return {}; }
  ItemPixmaps IconPixmap() const;
  ItemPixmaps NoPixmaps() const { return {}; }
  ItemToolTip ToolTip() const;
  bool ItemIsMenu() const { return false; }

 public Q_SLOTS:
  // The coordinates are ignored; Activate and ContextMenu raise the item's Clicked, and the other
  // two do nothing.
  void Activate(int x, int y);
  void SecondaryActivate(int x, int y);
  void ContextMenu(int x, int y);
  void Scroll(int delta, const QString& orientation);

 Q_SIGNALS:
  void NewTitle();
  void NewIcon();
  void NewToolTip();
  void NewStatus(const QString& status);

 private:
  // The object the adaptor serves and its Qt parent, so the adaptor is deleted along with the
  // item.
  StatusNotifierItem* item_;
};

// Marshalled as D-Bus structures: a picture as (iiay), a tip as (sa(iiay)ss).
QDBusArgument& operator<<(QDBusArgument& out, const ItemPixmap& pixmap);
const QDBusArgument& operator>>(const QDBusArgument& in, ItemPixmap& pixmap);
QDBusArgument& operator<<(QDBusArgument& out, const ItemToolTip& tip);
const QDBusArgument& operator>>(const QDBusArgument& in, ItemToolTip& tip);

}  // namespace desktop

// Lets the two structs travel in QVariant and serve as property types.
Q_DECLARE_METATYPE(desktop::ItemPixmap)
Q_DECLARE_METATYPE(desktop::ItemToolTip)
