#pragma once
// What a fuzz target asserts: a broken invariant aborts with its reason, in
// the libFuzzer build and in the corpus replay alike.
#include <cstdio>
#include <cstdlib>

inline void fuzzRequire(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}
