/*
 * Wraps an OpenSSL public key so that callers can check Ed25519 signatures without OpenSSL's
 * types. Both factories hand out an object only once its key is known to be Ed25519, so verifies
 * and raw use the handle without testing it. Copies share one handle, which is freed with the last
 * of them.
 */
#include "ed25519_public_key.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

namespace mosswick {

struct Ed25519PublicKey::Key
{
    EVP_PKEY *key = nullptr;
    ~Key() { EVP_PKEY_free(key); }
};

Ed25519PublicKey::Ed25519PublicKey(std::shared_ptr<Key> key)
    : m_key(std::move(key))
{
}

std::optional<Ed25519PublicKey> Ed25519PublicKey::fromRaw(QByteArrayView raw)
{
    if (raw.size() != rawSize)
        return std::nullopt;
    // Owned before it is filled, so that the returns below free it; EVP_PKEY_free accepts null.
    auto key = std::make_shared<Key>();
    key->key = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char *>(raw.data()),
                                           static_cast<size_t>(raw.size()));
    if (!key->key)
        return std::nullopt;
    return Ed25519PublicKey(std::move(key));
}

std::optional<Ed25519PublicKey> Ed25519PublicKey::fromPem(const QByteArray &pem)
{
    // Reads pem in place without copying, so the BIO has to be freed before pem goes away.
    BIO *bio = BIO_new_mem_buf(pem.constData(), static_cast<int>(pem.size()));
    if (!bio)
        return std::nullopt;
    auto key = std::make_shared<Key>();
    key->key = PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    // PEM can carry other key types: an RSA key parses here but is turned down.
    if (!key->key || EVP_PKEY_get_id(key->key) != EVP_PKEY_ED25519)
        return std::nullopt;
    return Ed25519PublicKey(std::move(key));
}

bool Ed25519PublicKey::verifies(QByteArrayView message, QByteArrayView signature) const
{
    if (signature.size() != signatureSize)
        return false;
    // OpenSSL answers 1 for a good signature, and 0 or a negative number otherwise, hence the
    // comparisons with 1 below.
    EVP_MD_CTX *context = EVP_MD_CTX_new();
    if (!context)
        return false;
    // Ed25519 hashes the message itself: no digest is named, and the bytes go in whole.
    const bool good = EVP_DigestVerifyInit(context, nullptr, nullptr, nullptr, m_key->key) == 1
        && EVP_DigestVerify(context, reinterpret_cast<const unsigned char *>(signature.data()),
                            static_cast<size_t>(signature.size()), reinterpret_cast<const unsigned char *>(message.data()),
                            static_cast<size_t>(message.size()))
            == 1;
    EVP_MD_CTX_free(context);
    return good;
}

QByteArray Ed25519PublicKey::raw() const
{
    QByteArray bytes(rawSize, Qt::Uninitialized);
    // Goes in as the room available and comes back as the bytes written.
    size_t length = static_cast<size_t>(bytes.size());
    if (EVP_PKEY_get_raw_public_key(m_key->key, reinterpret_cast<unsigned char *>(bytes.data()), &length) != 1)
        return {};
    bytes.resize(static_cast<qsizetype>(length));
    return bytes;
}

} // namespace mosswick
