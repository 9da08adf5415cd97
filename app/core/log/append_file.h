#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace mosswick {

// Appends bytes to a file, creating it when missing, with one write in append mode so that another
// process appending to the same file cannot land inside them. Returns the error's text on failure.
std::optional<QString> appendWithSingleWrite(const QString &path, const QByteArray &bytes);

} // namespace mosswick
