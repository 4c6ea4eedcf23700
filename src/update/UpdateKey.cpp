#include "UpdateKey.h"

#include "Signature.h"

// Set by src/update/CMakeLists.txt on this file alone: 64 hex digits, or
// empty for a build without a key.
#ifndef MEDROVA_UPDATE_PUBLIC_KEY_HEX
#define MEDROVA_UPDATE_PUBLIC_KEY_HEX ""
#endif

namespace medrova::update {

QByteArray releasePublicKey()
{
    return publicKeyFromHex(QByteArrayView(MEDROVA_UPDATE_PUBLIC_KEY_HEX));
}

} // namespace medrova::update
