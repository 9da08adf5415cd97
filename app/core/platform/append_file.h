#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace mosswick {

class TrustedFolder;

// Appends bytes to a file, creating it when missing, with one write in append mode so that another
// process appending to the same file cannot land inside them. Returns the error's text on failure.
std::optional<QString> appendWithSingleWrite(const QString &path, const QByteArray &bytes);

// The same for the file of that name in an open folder: opened relative to the folder without
// following a link, and refused unless it is a plain file with no other name, so that nothing
// planted there can point the write elsewhere.
// Why the file of that name in the folder may not take entries (a link, a second name, not a plain
// file); nothing when it is missing or fine.
std::optional<QString> unusableFileInFolder(const TrustedFolder &folder, const QString &fileName);

std::optional<QString> appendInFolder(const TrustedFolder &folder, const QString &fileName, const QByteArray &bytes);

} // namespace mosswick
