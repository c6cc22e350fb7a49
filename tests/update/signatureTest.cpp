/*
 * Signs a message with freshly generated libsodium keys and checks that verification succeeds for
 * that exact message, signature and public key, and fails once one of them is altered. A second
 * test covers turning a hexadecimal text into the 32 key bytes. No key is stored here, so each run
 * works with new ones.
 */
#include "update/signature.h"

#include <gtest/gtest.h>
#include <sodium.h>

namespace {

struct KeyPair {
    QByteArray publicKey{crypto_sign_PUBLICKEYBYTES, '\0'};
    QByteArray secretKey{crypto_sign_SECRETKEYBYTES, '\0'};
    KeyPair()
    {
        // sodium_init returns 1 when the library is already initialised, as for the second pair,
        // so only a negative result is a failure.
        EXPECT_GE(sodium_init(), 0);
        crypto_sign_keypair(reinterpret_cast<unsigned char*>(publicKey.data()),
                            reinterpret_cast<unsigned char*>(secretKey.data()));
    }
    QByteArray sign(const QByteArray& message) const
    {
        // Sized beforehand because libsodium writes straight into the buffer. A detached signature
        // has a fixed length, hence the null length pointer.
        QByteArray signature(crypto_sign_BYTES, '\0');
        crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(message.constData()),
                             static_cast<unsigned long long>(message.size()),
                             reinterpret_cast<const unsigned char*>(secretKey.constData()));
        return signature;
    }
};

TEST(VerifySignature, acceptsOnlyTheSignedBytesUnderTheRightKey)
{
    const KeyPair keys;
    const KeyPair otherKeys;
    const QByteArray message("#!/bin/sh\necho new build\n");
    const QByteArray signature = keys.sign(message);

    EXPECT_TRUE(update::verifySignature(message, signature, keys.publicKey));

    QByteArray changed = message;
    // One flipped bit turns the 'b' of "/bin" (0x62) into 'c' (0x63).
    changed[3] = static_cast<char>(changed[3] ^ 0x01);
    EXPECT_FALSE(update::verifySignature(changed, signature, keys.publicKey));
    EXPECT_FALSE(update::verifySignature(message + '\n', signature, keys.publicKey));
    EXPECT_FALSE(update::verifySignature(message, signature, otherKeys.publicKey));

    QByteArray flipped = signature;
    flipped[10] = static_cast<char>(flipped[10] ^ 0x80);
    EXPECT_FALSE(update::verifySignature(message, flipped, keys.publicKey));
    // Lengths just off the 64 signature bytes and 32 key bytes must be refused, even though the
    // remaining bytes are right.
    EXPECT_FALSE(update::verifySignature(message, signature.left(63), keys.publicKey));
    EXPECT_FALSE(update::verifySignature(message, signature + 'x', keys.publicKey));
    EXPECT_FALSE(update::verifySignature(message, signature, keys.publicKey.left(31)));
    EXPECT_FALSE(update::verifySignature(message, signature, QByteArray(32, '\0')));
}

TEST(ParsePublicKeyHex, acceptsExactly64HexDigits)
{
    const QString good = "00112233445566778899aabbccddeeffFFEEDDCCBBAA99887766554433221100";
    const auto key = update::parsePublicKeyHex(good);
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(key->size(), 32);
    // toHex writes lower case, so the mixed-case input is lowered before comparing.
    EXPECT_EQ(key->toHex(), good.toLower().toLatin1());

    // QString(good) makes a copy, as replace changes its object. U+0663 is the Arabic-Indic digit
    // three put in place of a '3', so a parser accepting any Unicode digit would fail here. The "
    // 0" case keeps the length at 64.
    for (const QString& bad : {good.left(63), good + "0", QString(), QString(good).replace(5, 1, "g"),
                               QString(good).replace(7, 1, QChar(0x0663)), QString(good).replace(0, 2, " 0")})
        EXPECT_FALSE(update::parsePublicKeyHex(bad).has_value()) << bad.toStdString();
}

} // namespace
