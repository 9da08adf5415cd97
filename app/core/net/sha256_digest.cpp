/*
 * Computes SHA-256 over data fed in pieces, keeping OpenSSL's context behind a private state so
 * that the header needs no OpenSSL types. The constructor starts the digest, add() extends it and
 * hexResult() closes it; ofFile() runs that whole sequence over a file. Failures are raised as
 * exceptions, never returned as an empty digest.
 */
#include "sha256_digest.h"

#include "core/errors.h"

#include <QFile>
#include <QString>

#include <openssl/evp.h>

namespace mosswick {

struct Sha256Digest::State
{
    EVP_MD_CTX *context = nullptr;
    // Freeing a null context does nothing, so this also holds when the constructor throws because
    // no context could be made.
    ~State() { EVP_MD_CTX_free(context); }
};

Sha256Digest::Sha256Digest()
    : m_state(std::make_unique<State>())
{
    m_state->context = EVP_MD_CTX_new();
    if (!m_state->context || EVP_DigestInit_ex(m_state->context, EVP_sha256(), nullptr) != 1)
        throw Error(QStringLiteral("Cannot start a SHA-256 digest"));
}

Sha256Digest::~Sha256Digest() = default;

void Sha256Digest::add(QByteArrayView data)
{
    // Empty data is skipped, which leaves the digest unchanged and keeps a null pointer from
    // reaching OpenSSL.
    if (!data.isEmpty() && EVP_DigestUpdate(m_state->context, data.data(), static_cast<size_t>(data.size())) != 1)
        throw Error(QStringLiteral("Cannot compute a SHA-256 digest"));
}

QByteArray Sha256Digest::hexResult()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // Finalising ends the context's use: add() and hexResult() must not be called on this object
    // afterwards.
    if (EVP_DigestFinal_ex(m_state->context, digest, &length) != 1)
        throw Error(QStringLiteral("Cannot compute a SHA-256 digest"));
    return QByteArray(reinterpret_cast<const char *>(digest), static_cast<qsizetype>(length)).toHex();
}

QByteArray Sha256Digest::ofFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw FileSystemError(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    Sha256Digest digest;
    // Reading in 1 MiB blocks keeps memory use constant whatever the file's size; only the bytes
    // actually read are hashed.
    QByteArray block(1024 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 read = file.read(block.data(), block.size());
        if (read < 0)
            throw FileSystemError(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
        if (read == 0)
            break;
        digest.add(QByteArrayView(block.constData(), read));
    }
    return digest.hexResult();
}

bool Sha256Digest::isDigestText(const QString &text)
{
    // 32 digest bytes make 64 hex digits. Upper case is accepted too, although hexResult() writes
    // lower case, so comparing the two has to ignore case.
    if (text.size() != 64)
        return false;
    for (const QChar c : text) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
              (c >= QLatin1Char('A') && c <= QLatin1Char('F'))))
            return false;
    }
    return true;
}

} // namespace mosswick
