#pragma once

#include <QFile>
#include <QString>

#include <memory>
#include <vector>

struct zip;

namespace mosswick {

// A zip archive opened read-only. The file is mapped into memory rather than copied, so reading a
// large archive costs no more memory than the pages being inflated. Raises FormatError with a
// description a person can act on when the file is not a readable zip archive.
class ZipArchive
{
public:
    struct Entry
    {
        QString name; // as stored in the archive
        bool isDirectory = false;
        bool isSymbolicLink = false;
    };

    explicit ZipArchive(const QString &path);
    ~ZipArchive();
    ZipArchive(const ZipArchive &) = delete;
    ZipArchive &operator=(const ZipArchive &) = delete;

    qint64 entryCount() const { return m_entryCount; }
    Entry entry(qint64 index) const;

    // Writes the entry's decompressed content to targetFile, replacing what is there. On failure
    // the partial file is removed and FormatError (damaged data) or FileSystemError is raised.
    void extractTo(qint64 index, const QString &targetFile);

private:
    QString m_path;
    QFile m_file;
    zip *m_archive = nullptr;
    qint64 m_entryCount = 0;
    std::vector<char> m_buffer;
};

} // namespace mosswick
