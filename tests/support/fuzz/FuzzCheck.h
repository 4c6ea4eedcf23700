#pragma once
// What the fuzz targets share. A broken invariant aborts with its reason, in
// the libFuzzer build and in the corpus replay alike.
#include <QByteArrayView>
#include <QDir>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

inline void fuzzRequire(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

// An input of a target that feeds several parsers: its first octet chooses
// the parser (and its options), the rest is what that parser reads.
struct FuzzInput
{
    unsigned selector = 0;
    QByteArrayView body;
};

inline std::optional<FuzzInput> splitFuzzInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return std::nullopt;
    return FuzzInput{data[0], QByteArrayView(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1))};
}

// Template of a QTemporaryDir for a target's scratch files ("<name>-XXXXXX"):
// in a RAM folder when there is one, so the runs cost no disk syncs.
inline QString fuzzScratchTemplate(const QString &name)
{
    const QString base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    return base + u'/' + name + QStringLiteral("-XXXXXX");
}
