#pragma once
// The public key that every announced new version must be signed with,
// compiled in from the build's MEDROVA_UPDATE_PUBLIC_KEY value.
#include <QByteArray>

namespace medrova::update {

// The raw 32-octet Ed25519 public key; empty when the build was given none,
// and then no announced new version is ever accepted.
QByteArray releasePublicKey();

} // namespace medrova::update
