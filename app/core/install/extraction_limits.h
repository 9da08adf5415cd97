#pragma once

#include <QString>

#include <optional>

namespace mosswick {

// What an extraction may write at most, so that an archive bomb stops before it fills the disk.
// Each entry is held to its declared size as it is written; the declared total is held to the
// ceiling and to the target's free space less the margin before anything is written.
struct ExtractionLimits
{
    qint64 ceiling;         // bytes; the build's MOSSWICK_EXTRACT_CEILING_MIB
    qint64 freeSpaceMargin; // bytes left free on the target's volume

    static ExtractionLimits defaults();
};

// Why an archive of declaredTotal bytes may not be extracted where availableBytes are free (-1
// when unknown: only the ceiling is held then); nothing when it may.
std::optional<QString> budgetRefusal(quint64 declaredTotal, qint64 availableBytes, const ExtractionLimits &limits);

// An entry (or the whole archive) that would unpack to more than maximumRatio times its stored size
// is a bomb, not content, once it passes ratioFloor bytes: real plugins and packs are media and
// code, which compress by a few times at most. Why such an entry is refused; nothing when it is not.
inline constexpr quint64 expansionRatioFloor = 64ull * 1024 * 1024;
inline constexpr quint64 maximumExpansionRatio = 100;
std::optional<QString> expansionRefusal(const QString &name, quint64 unpackedSize, quint64 storedSize);

} // namespace mosswick
