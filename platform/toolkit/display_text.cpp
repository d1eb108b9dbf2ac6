#include "platform/toolkit/internal/display_text.h"

#include <QStringDecoder>

#include "platform/files/internal/profile_encoding.h"
#include "platform/files/native_path.h"

QString DisplayText(std::string_view text) {
  QByteArray bytes = QByteArray::fromStdString(NameBytes(text));
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString shown = utf8.decode(bytes);
  if (!utf8.hasError()) return shown;
  std::optional<std::string> gbk =
      ProfileCodec(ProfileEncoding::kGbk)
          .Decode(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
  return gbk ? QString::fromStdString(*gbk) : shown;
}
