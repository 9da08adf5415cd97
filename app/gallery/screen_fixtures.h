#pragma once

#include "features/catalogue/catalogue_list.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>

// What the screens are shown with outside the application: the component gallery draws them
// with it, and the home screen's Quick test runs on it.
namespace mosswick::screen_fixtures {

// A profile of its own in folder: nothing recorded or installed, no service reached.
inline void useOwnProfile(const QString &folder)
{
    for (const char *name : {"APPDATA", "XDG_DATA_HOME", "XDG_STATE_HOME", "ProgramFiles", "ProgramFiles(x86)"})
        qputenv(name, folder.toUtf8());
    for (const char *name : {"MOSSWICK_WEB_BASE", "MOSSWICK_API_BASE", "MOSSWICK_IMAGE_BASE"})
        qputenv(name, "http://127.0.0.1:9");
}

// One entry per title, numbered from firstId, made the way the home screen makes them; fill
// gives each entry the rest of its fields.
inline CatalogueEntries entriesTitled(const QStringList &titles, qint64 firstId,
                                      const std::function<void(CatalogueEntry &)> &fill)
{
    CatalogueEntries entries;
    qint64 id = firstId;
    for (const QString &title : titles) {
        CatalogueEntry entry;
        entry.id = id++;
        entry.title = title;
        fill(entry);
        entries.append(entry);
    }
    return entries;
}

} // namespace mosswick::screen_fixtures
