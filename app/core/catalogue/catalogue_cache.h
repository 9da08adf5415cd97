#pragma once

#include "catalogue.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace mosswick {

// The last catalogue of the signed-in account, kept in the cache folder so that the next start
// can draw the cards before the server answers. It keeps only what a card shows (id, title,
// version, download size, banner): no download link, digest or token. The file names its account
// by a digest of the account's id, so a stored catalogue is never shown to another account.
// Everything read back is hostile input: a file that is too large, malformed or of another account
// reads as none; a stored size is read as the catalogue's is, and files written before sizes were
// kept read with every size unknown.
class CatalogueCache
{
public:
    CatalogueCache() = delete;

    static constexpr qint64 maxFileBytes = 4 * 1024 * 1024;
    static constexpr int maxEntries = 5000;
    static constexpr int maxTextLength = 4096;

    // The account a stored access token belongs to, as the file names it; none when the token
    // names no user id.
    static std::optional<QString> accountOf(const QString &accessToken);

    // Counts removals, so that a write prepared before a sign-out cannot bring the file back.
    static quint64 removals();
    // Replaces the file atomically, readable by its owner only, unless the file was removed since
    // `removalsSeen` was read. Raises FileSystemError when it cannot be written.
    static void write(const QString &file, const QString &account, const Catalogue &catalogue, quint64 removalsSeen);
    // The stored catalogue of `account`; none when there is no usable one. Never raises.
    static std::optional<Catalogue> read(const QString &file, const QString &account);
    static void remove(const QString &file);

    static QByteArray serialize(const QString &account, const Catalogue &catalogue);
    static std::optional<Catalogue> parse(const QByteArray &text, const QString &account);
};

} // namespace mosswick
