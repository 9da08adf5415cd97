/*
 * Judges an archive entry's name as text alone, without touching the disk. resolveEntryPath()
 * unifies the separators, refuses absolute forms, then walks the pieces with a stack so that ".."
 * can only undo what the name itself entered; under the Windows style each piece kept must also
 * pass isAcceptableWindowsPiece().
 */
#include "archive_entry_path.h"

#include <QRegularExpression>
#include <QStringList>

namespace mosswick {

namespace {

bool isReservedWindowsName(const QString &piece)
{
    static const QRegularExpression reserved(QStringLiteral("^(CON|PRN|AUX|NUL|CONIN\\$|CONOUT\\$|COM[0-9¹²³]|LPT[0-9¹²³])$"),
                                             QRegularExpression::CaseInsensitiveOption);
    // "NUL.txt" and "nul .zip" still name the device.
    const QString stem = piece.section(QLatin1Char('.'), 0, 0).trimmed();
    // The pattern is anchored, so CONSOLE is allowed while COM1.tar.gz is refused through its stem
    // COM1.
    return reserved.match(stem).hasMatch();
}

bool isAcceptableWindowsPiece(const QString &piece)
{
    if (piece.endsWith(QLatin1Char('.')) || piece.endsWith(QLatin1Char(' ')))
        return false;
    for (const QChar c : piece) {
        if (c.unicode() < 0x20 || QStringLiteral("<>:\"|?*").contains(c))
            return false;
    }
    return !isReservedWindowsName(piece);
}

} // namespace

bool isDirectoryEntryName(const QString &entryName)
{
    return entryName.endsWith(QLatin1Char('/')) || entryName.endsWith(QLatin1Char('\\'));
}

std::optional<QString> resolveEntryPath(const QString &entryName, PathStyle style)
{
    QString name = entryName;
    // First, so that the tests below need to know only one separator.
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (name.startsWith(QLatin1Char('/')))
        return std::nullopt; // absolute, or a UNC name
    if (name.size() >= 2 && name.at(1) == QLatin1Char(':') && name.at(0).isLetter())
        return std::nullopt; // a drive letter, with or without a separator after it
    if (name.contains(QChar(0)))
        return std::nullopt;

    QStringList kept;
    for (const QString &piece : name.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (piece == QLatin1String("."))
            continue;
        if (piece == QLatin1String("..")) {
            // a/../x gives x, but a/../../x finds the stack empty at the second climb and is
            // refused.
            if (kept.isEmpty())
                return std::nullopt;
            kept.removeLast();
            continue;
        }
        // After the dot tests, since "." and ".." end with a dot and would be refused here.
        if (style == PathStyle::Windows && !isAcceptableWindowsPiece(piece))
            return std::nullopt;
        kept.append(piece);
    }
    return kept.join(QLatin1Char('/'));
}

} // namespace mosswick
