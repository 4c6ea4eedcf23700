#pragma once
// The approval code some wholesalers ask for beside the password.
#include <QString>
#include <QStringView>

namespace medrova::channels {

// MD5 of the text's code page 1254 bytes (no terminator), as 32 upper-case
// hexadecimal digits. The empty text gives D41D8CD98F00B204E9800998ECF8427E.
QString approvalCode(QStringView text);

} // namespace medrova::channels
