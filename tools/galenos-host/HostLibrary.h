#pragma once
// The Galenos library as the host program holds it: loaded once at start,
// entry points looked up by name on every request.

#include <cstdio>

namespace galenoshost {

class HostLibrary
{
public:
    virtual ~HostLibrary() = default;
    // The entry point `name`, or null.
    virtual void *symbol(const char *name) = 0;
};

// Answers the requests on `in` with answers on `out` until `in` closes (see
// src/channels/GalenosHostSession.h for the conversation). Returns the exit
// code.
int serve(HostLibrary &library, std::FILE *in, std::FILE *out);

} // namespace galenoshost
