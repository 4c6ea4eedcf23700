#pragma once
// The form of a file the program carries inside itself: one zlib stream
// (RFC 1950, level 9) that inflates to the file's length as a 32-bit
// little-endian number followed by exactly that many octets.
// Shared with the build's packing tool, so it needs nothing but Qt Core and zlib.
#include <QByteArray>
#include <QByteArrayView>

namespace medrova::update {

QByteArray packStoredFile(QByteArrayView content);

// The file's octets. Throws medrova::platform::Error when the stream is damaged or
// holds fewer octets than its length says.
QByteArray unpackStoredFile(QByteArrayView stream);

} // namespace medrova::update
