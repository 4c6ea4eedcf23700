#pragma once
// Turkish Windows code page 1254, the encoding of the files the Windows
// programs around us write (settings file, host name lists, invoice files).
// Own table, so the result does not depend on how Qt was built.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace medrova::platform {

// Bytes in code page 1254 to text. Undefined bytes map to the control
// character of the same number, as Windows does.
QString decode1254(QByteArrayView bytes);

// Text to code page 1254. A character the code page lacks becomes '?'.
QByteArray encode1254(QStringView text);

// True when `bytes` is well-formed UTF-8 (no overlong forms, no surrogates).
bool isValidUtf8(QByteArrayView bytes);

// True when every byte is below 0x80.
bool isAscii(QByteArrayView bytes);

// UTF-8 when the bytes are valid UTF-8, otherwise code page 1254.
QString decodeUtf8Or1254(QByteArrayView bytes);

} // namespace medrova::platform
