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

} // namespace mosswick
