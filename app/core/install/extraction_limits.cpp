/*
 * Decides whether an archive's sizes are acceptable, from numbers alone and without touching the
 * disk. Each check returns the text of a refusal, or nothing when the sizes pass.
 */
#include "extraction_limits.h"

#include "build_settings.h"

#include <limits>

namespace mosswick {

namespace {
constexpr qint64 mebibyte = 1024 * 1024;
} // namespace

ExtractionLimits ExtractionLimits::defaults()
{
    return {qint64(MOSSWICK_EXTRACT_CEILING_MIB) * mebibyte, 256 * mebibyte};
}

std::optional<QString> budgetRefusal(quint64 declaredTotal, qint64 availableBytes, const ExtractionLimits &limits)
{
    if (declaredTotal > quint64(limits.ceiling))
        return QStringLiteral("The archive would unpack to %1 bytes, more than the %2 bytes an install may write")
            .arg(declaredTotal)
            .arg(limits.ceiling);
    // Clamped at zero because a negative difference would turn into a huge unsigned number and let
    // everything pass. With 100 MiB free and a 256 MiB margin, only a total of 0 bytes is
    // accepted.
    if (availableBytes >= 0 && declaredTotal > quint64(qMax<qint64>(0, availableBytes - limits.freeSpaceMargin)))
        return QStringLiteral("The archive would unpack to %1 bytes, but only %2 bytes are free there (%3 bytes are "
                              "kept free)")
            .arg(declaredTotal)
            .arg(availableBytes)
            .arg(limits.freeSpaceMargin);
    return std::nullopt;
}

std::optional<QString> expansionRefusal(const QString &name, quint64 unpackedSize, quint64 storedSize)
{
    // Up to 64 MiB the ratio does not matter. Above it, 1 MiB stored may become 100 MiB but not a
    // byte more. A stored size whose hundredfold would overflow passes, since no 64-bit size can
    // exceed it.
    if (unpackedSize <= expansionRatioFloor)
        return std::nullopt;
    // Compared without dividing: a stored size of 0 is the strongest case, not an error.
    if (storedSize > std::numeric_limits<quint64>::max() / maximumExpansionRatio ||
        unpackedSize <= storedSize * maximumExpansionRatio)
        return std::nullopt;
    return QStringLiteral("%1 would unpack from %2 to %3 bytes, more than %4 times its size; the archive is refused")
        .arg(name)
        .arg(storedSize)
        .arg(unpackedSize)
        .arg(maximumExpansionRatio);
}

} // namespace mosswick
