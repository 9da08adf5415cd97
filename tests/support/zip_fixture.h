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

// Makes an entry of a written archive declare another uncompressed size, in its local and its
// central header alike (a lie only inflating shows). Returns false when the entry is not found.
bool setDeclaredSize(const QString &path, const QString &entryName, quint32 size);

} // namespace mosswick::test
