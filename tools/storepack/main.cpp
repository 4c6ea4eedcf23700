// medrova-storepack <input file> <output file>
// Writes the input in the stored-file form: one zlib stream, level 9, of a
// 32-bit little-endian length and the file's octets.
#include "platform/Error.h"
#include "update/StoredFileFormat.h"

#include <QFile>
#include <QSaveFile>
#include <QString>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: medrova-storepack <input> <output>\n");
        return 2;
    }
    QFile input(QFile::decodeName(argv[1]));
    if (!input.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "medrova-storepack: %s: %s\n", argv[1], qPrintable(input.errorString()));
        return 1;
    }
    try {
        const QByteArray packed = medrova::update::packStoredFile(input.readAll());
        QSaveFile output(QFile::decodeName(argv[2]));
        if (!output.open(QIODevice::WriteOnly) || output.write(packed) != packed.size() || !output.commit()) {
            std::fprintf(stderr, "medrova-storepack: %s: %s\n", argv[2], qPrintable(output.errorString()));
            return 1;
        }
    } catch (const medrova::platform::Error &error) {
        std::fprintf(stderr, "medrova-storepack: %s\n", error.what());
        return 1;
    }
    return 0;
}
