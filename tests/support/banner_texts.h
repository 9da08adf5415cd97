#pragma once

#include "shared/notification_center.h"

#include <QStringList>

namespace mosswick::test {

// The messages of the banners the notification centre shows now, oldest first.
inline QStringList bannerTexts()
{
    QStringList texts;
    auto *center = NotificationCenter::instance();
    for (int row = 0; row < center->rowCount(); ++row)
        texts << center->data(center->index(row), NotificationCenter::MessageRole).toString();
    return texts;
}

} // namespace mosswick::test
