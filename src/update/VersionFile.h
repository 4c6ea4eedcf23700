#pragma once
// The version file on the update server, "updates/Medrova/LastVersion.Txt":
//   1  the newest version's key, built like CompactVersion ("1700")
//   2  the full URL of the new executable
//   3  its size in octets
//   4  the SHA-256 of the new executable, 64 hex digits
//   5  an Ed25519 signature, base64, over the octets of lines 1-4 exactly as
//      they stand in the file, line ends included
// Lines end in CR LF, LF or CR. Lines 2-5 matter only when line 1 names a
// newer version, so a one-line file is enough to say there is none.
#include <QByteArray>
#include <QByteArrayView>
#include <QList>

namespace medrova::update {

struct VersionFileLine
{
    QByteArray text;    // without its line end
    qsizetype end = 0;  // offset just past the line end (or the file's end)
};

// The lines of the received octets. An empty file has no line; a line end at
// the very end starts no further line ("1\r\n" is one line).
QList<VersionFileLine> splitVersionFile(QByteArrayView bytes);

// A version key: a decimal integer, blanks (space, tab) around it allowed,
// leading zeros allowed. Anything else counts as 0: an empty text, a sign,
// other characters, a value beyond 64 bits.
quint64 readVersionKey(QByteArrayView text);

// The announced size: a decimal integer as for a key; -1 for text that is
// none (a sign included) or a value beyond 63 bits.
qint64 readAnnouncedSize(QByteArrayView text);

} // namespace medrova::update
