#pragma once
// The string the library hands to its caller: one block
// [reference count int32][length int32][octets][NUL], the caller receiving a
// pointer to the octets. The reference count is -1, the mark of a string the
// receiver must not free. The library owns the block: it is freed on the
// next call that hands out a string, or when the library is unloaded.
#include <QByteArray>

namespace galenos {

// Replaces the previous block with one holding `text`; returns the pointer
// to its octets, or null for empty text.
char *handOut(const QByteArray &text);

} // namespace galenos
