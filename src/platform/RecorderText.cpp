#include "platform/RecorderText.h"

#include <QByteArrayView>
#include <QStringDecoder>

namespace {

// Stateless: a sequence cut off at the end of the text becomes U+FFFD
// instead of waiting for bytes that never come.
QStringDecoder DecoderFor(const QString& code_page) {
    QStringDecoder decoder(code_page.trimmed().toLatin1().constData(),
                           QStringConverter::Flag::Stateless);
    if (decoder.isValid()) return decoder;
    return QStringDecoder(kDefaultRecorderCodePage, QStringConverter::Flag::Stateless);
}

}  // namespace

bool IsKnownCodePage(const QString& name) {
    return !name.trimmed().isEmpty() &&
           QStringDecoder(name.trimmed().toLatin1().constData()).isValid();
}

QString RecorderText(std::string_view bytes, const QString& code_page) {
    const QByteArrayView view(bytes.data(), qsizetype(bytes.size()));
    if (view.isValidUtf8()) return QString::fromUtf8(view);
    // The decoder keeps a character cut off at the end of its input waiting
    // for more; a line break after the text ends such a character (shown as
    // U+FFFD) and is taken off again.
    QByteArray bytes_and_end(view.data(), view.size());
    bytes_and_end.append('\n');
    QStringDecoder decoder = DecoderFor(code_page);
    QString text = decoder.decode(bytes_and_end);
    if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
    return text;
}

std::string RecorderTextUtf8(std::string_view bytes, const QString& code_page) {
    if (QByteArrayView(bytes.data(), qsizetype(bytes.size())).isValidUtf8())
        return std::string(bytes);
    return RecorderText(bytes, code_page).toStdString();
}
