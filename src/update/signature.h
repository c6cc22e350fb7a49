#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace update {

inline constexpr qsizetype kPublicKeyBytes = 32; // Ed25519, RFC 8032
inline constexpr qsizetype kSignatureBytes = 64;

// The 32 key bytes of a 64-digit hex text, or nothing when the text has
// another length or a non-hex character.
std::optional<QByteArray> parsePublicKeyHex(const QString& hex);

// Pure Ed25519 over the whole message, no hashing in front. False for keys
// or signatures of the wrong length.
bool verifySignature(QByteArrayView message, QByteArrayView signature, QByteArrayView publicKey);

} // namespace update
