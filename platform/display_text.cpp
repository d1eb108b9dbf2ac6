/*
 * Turns a program text into what a name shows. Its bytes are decoded as strict UTF-8, then as GBK.
 * When both fail, the UTF-8 decoding, with replacement characters for the bad bytes, is shown.
 */
#include "platform/display_text.h"

#include <QStringDecoder>

#include "platform/files/native_path.h"
#include "platform/files/profile_encoding.h"

QString DisplayText(std::string_view text) {
  QByteArray bytes = NameBytes(text);
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString shown = utf8.decode(bytes);
  if (!utf8.hasError()) return shown;
  std::optional<std::string> gbk =
      ProfileCodec(ProfileEncoding::kGbk)
          .Decode(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
  return gbk ? QString::fromStdString(*gbk) : shown;
}
