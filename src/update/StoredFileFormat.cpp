/*
 * Packs a file into a zlib stream and unpacks it again; the inflated form is a 4-octet
 * little-endian length followed by the content. Every error is thrown as platform::Error.
 */
#include "StoredFileFormat.h"

#include "platform/Error.h"

#include <QtEndian>
#include <QString>
#include <zlib.h>

#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace medrova::update {

using platform::Error;

QByteArray packStoredFile(QByteArrayView content)
{
    // The limit keeps the length within the 32-bit prefix; 10 octets of content become 14 plain
    // octets starting 0A 00 00 00.
    if (content.size() > std::numeric_limits<qint32>::max())
        throw Error(u"Saklanacak dosya çok büyük."_s);
    QByteArray plain(4, Qt::Uninitialized);
    qToLittleEndian<quint32>(quint32(content.size()), plain.data());
    plain.append(content.data(), content.size());

    // compressBound gives the worst-case output size; the buffer is shrunk to what compress2
    // actually wrote.
    uLongf packedSize = compressBound(uLong(plain.size()));
    QByteArray packed(qsizetype(packedSize), Qt::Uninitialized);
    const int result = compress2(reinterpret_cast<Bytef *>(packed.data()), &packedSize,
                                 reinterpret_cast<const Bytef *>(plain.constData()), uLong(plain.size()),
                                 Z_BEST_COMPRESSION);
    if (result != Z_OK)
        throw Error(u"Dosya sıkıştırılamadı (zlib "_s + QString::number(result) + u")."_s);
    packed.resize(qsizetype(packedSize));
    return packed;
}

QByteArray unpackStoredFile(QByteArrayView stream)
{
    const QString damaged = u"Program içindeki dosya bozuk."_s;
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        throw Error(damaged);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(stream.data()));
    z.avail_in = uInt(stream.size());

    QByteArray plain;
    char chunk[64 * 1024];
    int result = Z_OK;
    // Inflates into a 64 KiB chunk per pass and appends what each pass produced, until the stream
    // ends or zlib reports anything but Z_OK.
    while (result == Z_OK) {
        z.next_out = reinterpret_cast<Bytef *>(chunk);
        z.avail_out = sizeof chunk;
        result = inflate(&z, Z_NO_FLUSH);
        plain.append(chunk, qsizetype(sizeof chunk - z.avail_out));
        if (result == Z_BUF_ERROR && z.avail_in == 0)
            break; // the stream ended early
    }
    // Released before any throw below.
    inflateEnd(&z);
    // Fewer than 4 octets cannot hold the length.
    if (result != Z_STREAM_END || plain.size() < 4)
        throw Error(damaged);

    const quint32 length = qFromLittleEndian<quint32>(plain.constData());
    // Octets past the stated length are dropped by mid, while fewer than it states count as
    // damage; 14 plain octets with length 10 give octets 4 to 13.
    if (length > quint32(plain.size() - 4))
        throw Error(damaged);
    return plain.mid(4, qsizetype(length));
}

} // namespace medrova::update
