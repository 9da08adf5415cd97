#include "installed_folder.h"

#include "core/uninstall/uninstall_path_rules.h"

namespace mosswick {

QString installedFolderOf(ItemKind::Value kind, const QStringList &files, const QString &packsFolder,
                          const QString &extensionsFolder, PathStyle style)
{
    if (kind == ItemKind::Pack)
        return findPackageRootDirectory(files, packsFolder, style).value_or(QString());
    if (kind == ItemKind::Plugin) {
        // The first recorded file in the extensions folder: a plugin may also have written files
        // into the shared MediaCore folder, which is no folder of its own.
        for (const QString &file : files) {
            if (const auto folder = getCEPContainerPath(file, extensionsFolder, style))
                return *folder;
        }
    }
    return {};
}

} // namespace mosswick
