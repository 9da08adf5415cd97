#include "installed_record.h"

#include "core/errors.h"
#include "core/utils/console.h"
#include "core/utils/worker_call.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QThreadPool>

namespace mosswick {

namespace {

// One thread, first come first served: the queue that serialises every cycle in the process.
QThreadPool *recordQueue()
{
    static QThreadPool pool;
    static const bool configured = [] {
        pool.setMaxThreadCount(1);
        pool.setExpiryTimeout(-1);
        return true;
    }();
    Q_UNUSED(configured);
    return &pool;
}

InstalledRecord::Json readRecord(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileSystemError(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    return InstalledRecord::decode(file.readAll(), path);
}

void writeRecord(const QString &path, const InstalledRecord::Json &record)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throw FileSystemError(QStringLiteral("Cannot create the folder of %1").arg(path));
    QSaveFile file(path);
    const QByteArray text = InstalledRecord::encode(record);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        throw FileSystemError(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
}

} // namespace

QCoro::Task<> InstalledRecord::update(QString file, Change change)
{
    auto cycle = [file, change] {
        Json record = QFileInfo::exists(file) ? readRecord(file) : Json::object();
        change(record);
        writeRecord(file, record);
    };
    co_await runOnWorker(std::move(cycle), recordQueue());
}

QCoro::Task<> InstalledRecord::updateExisting(QString file, Change change)
{
    auto cycle = [file, change] {
        if (!QFileInfo::exists(file))
            return;
        Json record = readRecord(file);
        change(record);
        writeRecord(file, record);
    };
    co_await runOnWorker(std::move(cycle), recordQueue());
}

QCoro::Task<InstalledRecord::Json> InstalledRecord::readCreatingEmpty(QString file)
{
    auto read = [file] {
        if (!QFileInfo::exists(file)) {
            writeRecord(file, Json::object());
            return Json::object();
        }
        return readRecord(file);
    };
    co_return co_await runOnWorker(std::move(read), recordQueue());
}

QCoro::Task<QList<InstalledRecord::Item>> InstalledRecord::items(QString file)
{
    auto read = [file] { return QFileInfo::exists(file) ? itemsOf(readRecord(file)) : QList<Item>(); };
    co_return co_await runOnWorker(std::move(read), recordQueue());
}

QCoro::Task<> InstalledRecord::ensureExists(QString file)
{
    (void)co_await readCreatingEmpty(std::move(file));
}

QCoro::Task<bool> InstalledRecord::contains(QString file, QString type, qint64 id)
{
    co_return containsItem(co_await readCreatingEmpty(std::move(file)), type, id);
}

QCoro::Task<QStringList> InstalledRecord::files(QString file, QString type, qint64 id)
{
    co_return filesOf(co_await readCreatingEmpty(std::move(file)), type, id);
}

QCoro::Task<std::optional<QString>> InstalledRecord::version(QString file, QString type, qint64 id)
{
    co_return versionOf(co_await readCreatingEmpty(std::move(file)), type, id);
}

QCoro::Task<bool> InstalledRecord::versionDiffers(QString file, QString type, qint64 id, QString catalogueVersion)
{
    const std::optional<QString> recorded = co_await version(std::move(file), std::move(type), id);
    co_return !recorded || *recorded != catalogueVersion;
}

QCoro::Task<> InstalledRecord::add(QString file, QString type, qint64 id, QStringList paths, QString version)
{
    Change change = [type, id, paths, version](Json &record) { setItem(record, type, id, paths, version); };
    co_await update(std::move(file), std::move(change));
}

QCoro::Task<> InstalledRecord::remove(QString file, QString type, qint64 id)
{
    Change change = [type, id](Json &record) { removeItem(record, type, id); };
    co_await updateExisting(std::move(file), std::move(change));
}

QCoro::Task<> InstalledRecord::keepFiles(QString file, QString type, qint64 id, QStringList paths)
{
    Change change = [type, id, paths](Json &record) { setFiles(record, type, id, paths); };
    co_await update(std::move(file), std::move(change));
}

QCoro::Task<std::optional<InstalledRecord::TakenItem>> InstalledRecord::take(QString file, QString type, qint64 id)
{
    auto cycle = [file, type, id]() -> std::optional<TakenItem> {
        if (!QFileInfo::exists(file))
            return std::nullopt;
        Json record = readRecord(file);
        std::optional<TakenItem> taken = takeItem(record, type, id);
        if (taken)
            writeRecord(file, record);
        return taken;
    };
    co_return co_await runOnWorker(std::move(cycle), recordQueue());
}

QCoro::Task<bool> InstalledRecord::putBack(QString file, QString type, qint64 id, TakenItem item)
{
    auto cycle = [file, type, id, item = std::move(item)]() -> bool {
        Json record = QFileInfo::exists(file) ? readRecord(file) : Json::object();
        if (!putItemBack(record, type, id, item))
            return false;
        writeRecord(file, record);
        return true;
    };
    co_return co_await runOnWorker(std::move(cycle), recordQueue());
}

QCoro::Task<bool> InstalledRecord::isInstalled(QString file, QString type, qint64 id, QString bundleFolder)
{
    if (type == QLatin1String("plugin")) {
        const bool bundlePresent = QFileInfo(bundleFolder).isDir();
        const bool recorded = co_await contains(std::move(file), std::move(type), id);
        co_return bundlePresent || recorded;
    }
    if (type == QLatin1String("pack"))
        co_return co_await contains(std::move(file), std::move(type), id);
    co_return false;
}

QCoro::Task<> saveInstallInfo(qint64 id, QString type, QStringList installedFiles, QString version, QString recordFile)
{
    co_await InstalledRecord::add(std::move(recordFile), std::move(type), id, std::move(installedFiles), std::move(version));
}

QCoro::Task<> deleteInstalledInfo(QString recordFile, QString type, qint64 id)
{
    try {
        co_await InstalledRecord::remove(std::move(recordFile), std::move(type), id);
    } catch (const std::exception &failure) {
        consoleLine(QStringLiteral("Error deleting installed info: ") + QString::fromUtf8(failure.what()));
    }
}

RecordCheck::RecordCheck(QString version, QString type, qint64 id, QString recordFile, QString bundleFolder)
    : m_version(std::move(version))
    , m_type(std::move(type))
    , m_id(id)
    , m_recordFile(recordFile.isEmpty() ? AppConfig::installedInfoFile() : std::move(recordFile))
    , m_bundleFolder(bundleFolder.isEmpty() ? AppConfig::pluginBundleFolder() : std::move(bundleFolder))
{
}

QCoro::Task<bool> RecordCheck::checkUpdate() const
{
    return InstalledRecord::versionDiffers(m_recordFile, m_type, m_id, m_version);
}

QCoro::Task<bool> RecordCheck::checkInstalled() const
{
    return InstalledRecord::isInstalled(m_recordFile, m_type, m_id, m_bundleFolder);
}

QCoro::Task<bool> RecordCheck::checkInstalledJson(QString type, qint64 id) const
{
    return InstalledRecord::contains(m_recordFile, std::move(type), id);
}

} // namespace mosswick
