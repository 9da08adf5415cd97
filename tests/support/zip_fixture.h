#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

namespace mosswick::test {

// One entry of a test archive. A name ending with '/' is a directory entry.
struct FixtureEntry
{
    QString name;
    QByteArray content;
    bool symbolicLink = false; // stored with Unix link attributes; content is the link's target
    bool stored = false;       // no compression, so tests can corrupt the data in place
};

// Writes a zip archive with the entries in the given order. Returns false on failure.
bool writeZip(const QString &path, const std::vector<FixtureEntry> &entries);

} // namespace mosswick::test
