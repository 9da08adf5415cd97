#pragma once

#include <QString>

namespace mosswick {

// A byte count as people read it, in steps of 1024 as Windows Explorer counts: "512 B", "1.5 KB",
// "120.0 MB", "3.1 GB", always with a point and one decimal from a kilobyte up. Negative counts
// read as 0 B.
QString formatDataSize(qint64 bytes);

} // namespace mosswick
