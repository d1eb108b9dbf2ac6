/*
 * Serves the item's look to the panel over D-Bus and turns the panel's clicks into the item's
 * Clicked signal. Id, Title, IconPixmap and ToolTip are worked out at each read, from the
 * application's name and the item's current images and tip, so the values SetLook stores show at
 * the panel's next read. Images leave as ARGB32 pixels in network byte order. The struct operators
 * are the marshalling that RegisterTypes installs.
 */
#include "platform/status_notifier/internal/status_notifier_item_adaptor.h"

#include <QCoreApplication>
#include <QDBusMetaType>
#include <QtEndian>

#include "platform/status_notifier/internal/status_notifier_item.h"

namespace desktop {
namespace {

// Whatever its format, each image is converted to ARGB32 and its pixels are written row by row,
// four bytes each, most significant byte first: the pixel 0x80FF0000 becomes the bytes 80 FF 00
// 00. One ItemPixmap is made per image, in the images' order.
ItemPixmaps Pixmaps(const std::vector<QImage>& images) {
  ItemPixmaps pixmaps;
  for (const QImage& image : images) {
    QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    ItemPixmap pixmap{argb.width(), argb.height(),
                      QByteArray(argb.width() * argb.height() * 4, '\0')};
    auto* out = reinterpret_cast<uchar*>(pixmap.argb.data());
    for (int y = 0; y < argb.height(); ++y) {
      // ARGB32 keeps each pixel as one 32-bit value in the host's byte order; qToBigEndian writes
      // it out most significant byte first on any host.
      auto* row = reinterpret_cast<const quint32*>(argb.constScanLine(y));
      for (int x = 0; x < argb.width(); ++x, out += 4) qToBigEndian(row[x], out);
    }
    pixmaps << pixmap;
  }
  return pixmaps;
}

}  // namespace

StatusNotifierItemAdaptor::StatusNotifierItemAdaptor(StatusNotifierItem* item)
    : QDBusAbstractAdaptor(item), item_(item) {
  // Nothing is relayed from the item's own signals; SetLook sends NewIcon and NewToolTip itself as
  // plain D-Bus signals on the item's path.
  setAutoRelaySignals(false);
}

void StatusNotifierItemAdaptor::RegisterTypes() {
  qDBusRegisterMetaType<ItemPixmap>();
  qDBusRegisterMetaType<ItemPixmaps>();
  qDBusRegisterMetaType<ItemToolTip>();
}

QString StatusNotifierItemAdaptor::Id() const { return QCoreApplication::applicationName(); }

// The panel's name for the icon; the tip is no title, so a title of the program's is used.
QString StatusNotifierItemAdaptor::Title() const { return QCoreApplication::applicationName(); }

ItemPixmaps StatusNotifierItemAdaptor::IconPixmap() const { return Pixmaps(item_->Images()); }

ItemToolTip StatusNotifierItemAdaptor::ToolTip() const {
  // Only the title carries the tip; the icon name, the images and the text stay empty.
  return {QString(), {}, item_->Tip(), QString()};
}

void StatusNotifierItemAdaptor::Activate(int, int) {
  // Emitted on the item, which declares Clicked; the click's coordinates are not used.
  emit item_->Clicked(StatusNotifierItem::Click::Primary);
}

// The middle button, and the wheel, report nothing.
void StatusNotifierItemAdaptor::SecondaryActivate(int, int) {}
void StatusNotifierItemAdaptor::Scroll(int, const QString&) {}

void StatusNotifierItemAdaptor::ContextMenu(int, int) {
  emit item_->Clicked(StatusNotifierItem::Click::Context);
}

QDBusArgument& operator<<(QDBusArgument& out, const ItemPixmap& pixmap) {
  out.beginStructure();
  out << pixmap.width << pixmap.height << pixmap.argb;
  out.endStructure();
  return out;
}

// Reads the fields in the order operator<< writes them, as a D-Bus structure;
// qDBusRegisterMetaType needs both directions.
const QDBusArgument& operator>>(const QDBusArgument& in, ItemPixmap& pixmap) {
  in.beginStructure();
  in >> pixmap.width >> pixmap.height >> pixmap.argb;
  in.endStructure();
  return in;
}

QDBusArgument& operator<<(QDBusArgument& out, const ItemToolTip& tip) {
  out.beginStructure();
  out << tip.icon_name << tip.images << tip.title << tip.text;
  out.endStructure();
  return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, ItemToolTip& tip) {
  in.beginStructure();
  in >> tip.icon_name >> tip.images >> tip.title >> tip.text;
  in.endStructure();
  return in;
}

}  // namespace desktop
