#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <memory>
#include <optional>

namespace mosswick {

// A publisher's Ed25519 public key, checked by the system's crypto library.
class Ed25519PublicKey
{
public:
    static constexpr qsizetype rawSize = 32;
    static constexpr qsizetype signatureSize = 64;

    // The 32 bytes of the key itself; nothing for any other length.
    static std::optional<Ed25519PublicKey> fromRaw(QByteArrayView raw);
    // A PEM "PUBLIC KEY" block (what `openssl pkey -pubout` writes); nothing unless it holds an
    // Ed25519 key.
    static std::optional<Ed25519PublicKey> fromPem(const QByteArray &pem);

    // Whether signature is this key's signature over exactly these bytes.
    bool verifies(QByteArrayView message, QByteArrayView signature) const;
    QByteArray raw() const;

private:
    struct Key;
    explicit Ed25519PublicKey(std::shared_ptr<Key> key);
    std::shared_ptr<Key> m_key;
};

} // namespace mosswick
