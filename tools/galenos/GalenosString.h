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
//
// GALENOS_STRING_SHAPE in the environment makes the block look like one of a
// careless library, for the tests of the program's reading: "short-length"
// (the length word says 3), "huge-length" (it says 2^31-1), "long" (the text
// made at least 20,000 octets long by "./" steps that lead to the same file) and
// "unterminated" (no NUL within 64 KiB, the length word saying 10).
char *handOut(const QByteArray &text);

} // namespace galenos
