#pragma once
// Ed25519 signatures (RFC 8032) through OpenSSL's EVP interface: the proof
// that a version file comes from whoever holds the release key.
#include <QByteArray>
#include <QByteArrayView>

namespace medrova::update {

inline constexpr qsizetype Ed25519PublicKeySize = 32;
inline constexpr qsizetype Ed25519SignatureSize = 64;

// True only when `signature` (64 octets) is a valid signature of `message`
// under `publicKey` (32 raw octets). A key or signature of the wrong size
// never verifies.
bool verifyEd25519(QByteArrayView publicKey, QByteArrayView message, QByteArrayView signature);

// A signature in base64 (standard alphabet, padded) decoded strictly: any
// other character, a missing or misplaced pad, or a length other than 64
// octets gives an empty result.
QByteArray decodeSignature(QByteArrayView base64);

// A raw 32-octet public key from 64 hex digits; empty for anything else.
QByteArray publicKeyFromHex(QByteArrayView hex);

} // namespace medrova::update
