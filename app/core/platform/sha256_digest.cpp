/*
 * Computes SHA-256 digests with CNG on Windows and OpenSSL elsewhere, behind one interface. The
 * constructor starts the digest, add() feeds it any number of pieces in order, and hexResult()
 * ends it, so it comes last and once per object. The running state lives in State, whose content
 * differs by platform. ofFile() drives the same three steps over a file, and isDigestText() only
 * looks at text.
 */
#include "sha256_digest.h"

#include "core/errors.h"

#include <QFile>
#include <QString>

#include <algorithm>

#ifdef _WIN32
#include <windows.h>

#include <bcrypt.h>
#else
// The digest's own functions, not EVP's: EVP's first use loads OpenSSL's configuration and its
// default provider, about 2 MiB of memory for the elevated helper that only ever hashes. Same code
// underneath (the CPU's SHA instructions where there are some); OpenSSL 3 marks them deprecated.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/sha.h>
#endif

namespace mosswick {

#ifdef _WIN32
// Windows: the system's own crypto library (CNG).
struct Sha256Digest::State
{
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    // Runs also when the constructor throws halfway, because m_state is already built by then;
    // hence the null checks. The hash goes before the algorithm provider it was created from.
    ~State()
    {
        if (hash)
            BCryptDestroyHash(hash);
        if (algorithm)
            BCryptCloseAlgorithmProvider(algorithm, 0);
    }
};

Sha256Digest::Sha256Digest()
    : m_state(std::make_unique<State>())
{
    // The order matters, as the hash is created from the handle the first call opens. With no
    // buffer given for the hash object, CNG allocates and frees that memory itself.
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&m_state->algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0)) ||
        !BCRYPT_SUCCESS(BCryptCreateHash(m_state->algorithm, &m_state->hash, nullptr, 0, nullptr, 0, 0)))
        throw Error(QStringLiteral("Cannot start a SHA-256 digest"));
}

// Defined here because unique_ptr can only delete State where the type is complete.
Sha256Digest::~Sha256Digest() = default;

void Sha256Digest::add(QByteArrayView data)
{
    // CNG takes at most a ULONG's worth of bytes per call.
    constexpr qsizetype largestPiece = 1 << 30;
    // Data of 2.5 GiB goes in as pieces of 1, 1 and 0.5 GiB; empty data makes no call.
    while (!data.isEmpty()) {
        const QByteArrayView piece = data.first(std::min(data.size(), largestPiece));
        // CNG's parameter is not const, though the input is only read.
        auto *bytes = reinterpret_cast<PUCHAR>(const_cast<char *>(piece.data()));
        if (!BCRYPT_SUCCESS(BCryptHashData(m_state->hash, bytes, static_cast<ULONG>(piece.size()), 0)))
            throw Error(QStringLiteral("Cannot compute a SHA-256 digest"));
        data = data.sliced(piece.size());
    }
}

QByteArray Sha256Digest::hexResult()
{
    // 256 bits are 32 bytes, which become 64 hexadecimal characters.
    unsigned char digest[32];
    if (!BCRYPT_SUCCESS(BCryptFinishHash(m_state->hash, digest, sizeof digest, 0)))
        throw Error(QStringLiteral("Cannot compute a SHA-256 digest"));
    return QByteArray(reinterpret_cast<const char *>(digest), sizeof digest).toHex();
}
#else
struct Sha256Digest::State
{
    SHA256_CTX context;
};

Sha256Digest::Sha256Digest()
    : m_state(std::make_unique<State>())
{
    if (SHA256_Init(&m_state->context) != 1)
        throw Error(QStringLiteral("Cannot start a SHA-256 digest"));
}

Sha256Digest::~Sha256Digest() = default;

void Sha256Digest::add(QByteArrayView data)
{
    // An empty view may hold a null pointer, so it is skipped; the digest is the same without it.
    if (!data.isEmpty() && SHA256_Update(&m_state->context, data.data(), static_cast<size_t>(data.size())) != 1)
        throw Error(QStringLiteral("Cannot compute a SHA-256 digest"));
}

QByteArray Sha256Digest::hexResult()
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    if (SHA256_Final(digest, &m_state->context) != 1)
        throw Error(QStringLiteral("Cannot compute a SHA-256 digest"));
    return QByteArray(reinterpret_cast<const char *>(digest), sizeof digest).toHex();
}
#endif

QByteArray Sha256Digest::ofFile(const QString &path)
{
    QFile file(path);
    // The blocks below are large already, so QFile's own buffer would gain nothing.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw FileSystemError(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    Sha256Digest digest;
    // Left uninitialized because only the bytes that read() filled are hashed.
    QByteArray block(1024 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 read = file.read(block.data(), block.size());
        // Negative is an error and zero is the end; a short read just leads to another turn. An
        // empty file gives the digest of no bytes.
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
    if (text.size() != 64)
        return false;
    // Compares with ASCII ranges, since QChar::isDigit() would also accept digits of other
    // scripts.
    for (const QChar c : text) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
              (c >= QLatin1Char('A') && c <= QLatin1Char('F'))))
            return false;
    }
    return true;
}

} // namespace mosswick
