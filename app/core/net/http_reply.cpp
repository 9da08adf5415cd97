/*
 * Decodes a reply body by the charset its Content-Type names when Qt knows that charset, and
 * otherwise by the media type.
 */
#include "http_reply.h"

#include <QRegularExpression>
#include <QStringDecoder>

namespace mosswick {

QString HttpReply::text() const
{
    static const QRegularExpression charsetPattern(QStringLiteral("charset\\s*=\\s*\"?([^\";\\s]+)"),
                                                   QRegularExpression::CaseInsensitiveOption);
    const auto match = charsetPattern.match(contentType);
    if (match.hasMatch()) {
        QStringDecoder decoder(match.captured(1).toLatin1().constData());
        if (decoder.isValid())
            return decoder.decode(body);
    }
    // Parameters, outer spaces and letter case are dropped before comparing, so "Application/JSON;
    // v=1" is matched as "application/json".
    const QString mediaType = contentType.section(QLatin1Char(';'), 0, 0).trimmed().toLower();
    if (mediaType == QLatin1String("application/json") || mediaType.endsWith(QLatin1String("+json")))
        return QString::fromUtf8(body);
    return QString::fromLatin1(body);
}

} // namespace mosswick
