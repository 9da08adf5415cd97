#pragma once

#include <QByteArray>
#include <QString>

namespace mosswick {

// A complete HTTP reply as the services read it.
struct HttpReply
{
    int status = 0;
    QByteArray body;
    QString contentType;

    // The body as text: in the charset the Content-Type names; without one, UTF-8 for JSON and
    // ISO-8859-1 for anything else.
    QString text() const;
};

} // namespace mosswick
