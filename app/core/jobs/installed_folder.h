#pragma once

#include "core/record/item_kind.h"
#include "core/utils/path_style.h"

#include <QString>
#include <QStringList>

namespace mosswick {

// The folder that holds an installed item, from the files its install recorded, by the rules an
// uninstall removes by: a pack's folder directly below the packs folder, a plugin's extension
// folder directly below the extensions folder. Empty when the recorded files name none (no files,
// or the first one outside; the record is the user's to edit).
QString installedFolderOf(ItemKind::Value kind, const QStringList &files, const QString &packsFolder,
                          const QString &extensionsFolder, PathStyle style = nativePathStyle());

} // namespace mosswick
