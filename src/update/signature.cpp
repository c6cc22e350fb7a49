/*
 * Parses the hex form of a public key and checks detached Ed25519 signatures with libsodium,
 * testing the sizes of key and signature first because the library gets only bare pointers for
 * them.
 */
#include "update/signature.h"

#include <sodium.h>

#include <cctype>

namespace update {

std::optional<QByteArray> parsePublicKeyHex(const QString& hex)
{
    if (hex.size() != 2 * kPublicKeyBytes)
        return std::nullopt;
    // fromHex skips characters that are not hex digits, so without this check a text of 64
    // characters could give fewer than 32 bytes.
    for (const QChar c : hex)
        if (!std::isxdigit(static_cast<unsigned char>(c.toLatin1())) || c.unicode() > 0x7f)
            return std::nullopt;
    return QByteArray::fromHex(hex.toLatin1());
}

bool verifySignature(QByteArrayView message, QByteArrayView signature, QByteArrayView publicKey)
{
    if (signature.size() != kSignatureBytes || publicKey.size() != kPublicKeyBytes)
        return false;
    // May run before each check: it returns 1 when the library is already set up, and only a
    // negative value means failure.
    if (sodium_init() < 0)
        return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.constData()),
                                       reinterpret_cast<const unsigned char*>(message.constData()),
                                       static_cast<unsigned long long>(message.size()),
                                       reinterpret_cast<const unsigned char*>(publicKey.constData())) == 0;
}

} // namespace update
