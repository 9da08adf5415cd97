#pragma once

#include "core/utils/path_style.h"

#include <QByteArray>
#include <QString>

namespace mosswick {

// Whether what an extraction of the archive into outputFolder writes is there now: every file
// entry (as its name resolves; of entries that resolve alike, the last) is a plain file under
// outputFolder with the entry's size and CRC-32. Nothing below outputFolder is followed through a
// link. For the starting instance after an elevated run that did not report success: the helper's
// own words may not reach it, the files do. False for an archive an extraction would refuse, and
// when anything cannot be read.
bool isArchiveInPlace(const QString &zipPath, const QString &outputFolder, PathStyle style = nativePathStyle());

// The CRC-32 (ISO-HDLC, as zip archives state it) of data, continued from crc.
quint32 crc32Of(const QByteArray &data, quint32 crc = 0);

} // namespace mosswick
