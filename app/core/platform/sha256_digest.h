#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>

namespace mosswick {

// SHA-256 over data given in pieces, through the system's crypto library: Qt's own digest is an
// order of magnitude slower, and a download hashes every byte it receives.
class Sha256Digest
{
public:
    Sha256Digest();
    ~Sha256Digest();
    Sha256Digest(const Sha256Digest &) = delete;
    Sha256Digest &operator=(const Sha256Digest &) = delete;

    void add(QByteArrayView data);
    // Lower-case hexadecimal; the digest is finished afterwards.
    QByteArray hexResult();

    // The digest of a file's content, read in large blocks; raises FileSystemError when it cannot
    // be read.
    static QByteArray ofFile(const QString &path);

    // Whether a catalogue's text names a SHA-256 digest: 64 hexadecimal digits, either case.
    static bool isDigestText(const QString &text);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace mosswick
