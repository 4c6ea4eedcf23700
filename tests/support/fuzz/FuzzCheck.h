#pragma once
// What a fuzz target asserts: a broken invariant aborts with its reason, in
// the libFuzzer build and in the corpus replay alike.
#include <QByteArrayView>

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
