/*
 * Every way in for a link, whether from the arguments, a later start's message or the stored
 * initial value, passes isAcceptableLink before the text is kept or emitted.
 */
#include "link_hand_off.h"

#include <QStringList>

namespace mosswick {

LinkHandOff &LinkHandOff::instance()
{
    static LinkHandOff handOff;
    return handOff;
}

bool LinkHandOff::isAcceptableLink(const QString &link)
{
    // An unpaired surrogate is refused because toUtf8 below would replace it, changing the text.
    if (!link.startsWith(QLatin1String("nameapp:"), Qt::CaseInsensitive) || !link.isValidUtf16())
        return false;
    for (const QChar c : link) {
        if (c.category() == QChar::Other_Control)
            return false;
    }
    return link.toUtf8().size() <= maxLinkBytes;
}

QString LinkHandOff::linkFromArguments(const QStringList &arguments)
{
    for (const QString &argument : arguments) {
        // The first argument with the prefix decides: if refused, later ones are not tried.
        if (argument.startsWith(QLatin1String("nameapp:"), Qt::CaseInsensitive))
            return isAcceptableLink(argument) ? argument : QString();
    }
    return {};
}

bool LinkHandOff::deliver(const QString &link)
{
    if (!isAcceptableLink(link))
        return false;
    Q_EMIT linkReceived(link);
    return true;
}

void LinkHandOff::setInitialLink(const QString &link)
{
    m_initialLink = isAcceptableLink(link) ? link : QString();
}

} // namespace mosswick
