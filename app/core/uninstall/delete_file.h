#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

namespace mosswick {

// Removes what an install wrote, by the rules of uninstall_path_rules.h. The steps never raise:
// failures become console diagnostics, and each step answers with the first failure it met (empty
// when it met none), so that a caller can say why files remain. Not called DeleteFile: that is a
// <windows.h> macro, which would rename the class in every unit that includes both.
class Uninstaller
{
public:
    Uninstaller() = delete;
    // Uninstalls one recorded item: removes its recorded files, then drops it from the record.
    // When recorded files remain on disk they stay recorded (so that a later uninstall can still
    // remove them) and this raises Error with the reason. An absent record is created empty and
    // nothing else happens: the answer is then false. packsFolder is where packs were extracted.
    static QCoro::Task<bool> uninstall(QString recordFile, QString type, qint64 id, QString packsFolder);
    // Plugins through the elevated helper, anything else as a pack in packsFolder.
    static QCoro::Task<QString> deleteInstalledFiles(QStringList installedFiles, QString type, QString packsFolder);
    // Each path that is a file, one after another, 50 ms apart.
    static QCoro::Task<QString> deleteFile(QStringList paths);
};

// Removes a pack: its whole folder directly below the packs folder, or the listed files one by one
// when the first lies directly in the packs folder (also the fallback when removing the folder
// fails). A list that names any path outside the packs folder is refused whole: nothing is
// deleted, and the answer says which path.
QCoro::Task<QString> deletePackageFiles(QStringList installedFiles, QString packsFolder);

// Deletes a folder (or a file, or a link) and everything in it for good, on the calling thread:
// the files below it first, then the rest; links are removed as links, never followed. Raises
// FileSystemError when it cannot.
void removeFolderForGood(const QString &folder);

// Removes a plugin: each of its extension folders below the configured extensions folder, then its
// recorded files under the shared MediaCore folder, each step through its own elevated helper run,
// strictly one after another. Paths outside those two folders are never handed over.
QCoro::Task<QString> deletePluginFiles(QStringList installedFiles);
// Removes one folder through the elevated helper when it lies strictly inside the configured plugin
// folders; a missing or refused folder is only reported. Answers with why the folder may still be
// there (a refusal, a declined prompt, a failed helper), or empty.
QCoro::Task<QString> deleteDirectory(QString folder);
// Why paths may remain after the elevated helper did not end with success.
QString elevatedRemovalFailedText();

} // namespace mosswick
