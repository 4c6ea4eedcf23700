/*
 * Encodes the text to code page 1254, hashes those bytes with MD5 and returns the upper-cased hex
 * digest.
 */
#include "ApprovalCode.h"

#include "platform/Codepage1254.h"

#include <QCryptographicHash>

namespace medrova::channels {

QString approvalCode(QStringView text)
{
    const QByteArray digest = QCryptographicHash::hash(platform::encode1254(text), QCryptographicHash::Md5);
    return QString::fromLatin1(digest.toHex()).toUpper();
}

} // namespace medrova::channels
