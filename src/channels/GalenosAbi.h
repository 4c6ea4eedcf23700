#pragma once
// The Galenos library's binary interface, in plain C++ so that the 32-bit
// host program (tools/galenos-host), which has no Qt, shares it with the
// program: entry point names and types, and how the path string it hands
// back is read.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

// The library's calling convention: stdcall on 32-bit Windows, where the
// callee removes its arguments; the platform's only one elsewhere.
#if defined(_WIN32) && !defined(_WIN64)
#define MEDROVA_STDCALL __stdcall
#else
#define MEDROVA_STDCALL
#endif

namespace medrova::channels::galenos {

// Ayarlar(application window handle)
using SettingsEntry = void(MEDROVA_STDCALL *)(std::uint32_t applicationWindow);
// FaturalariYukle(address of a string variable, application window handle).
// The variable is null on the call; on return it is null or points at the
// library's string: NUL-terminated 8-bit text preceded by a 32-bit length and
// a 32-bit reference count. The library owns that memory.
using DownloadEntry = void(MEDROVA_STDCALL *)(char **path, std::uint32_t applicationWindow);

inline constexpr char SettingsEntryName[] = "Ayarlar";
inline constexpr char DownloadEntryName[] = "FaturalariYukle";

// The longest path text taken from the library, in octets: Windows paths
// stop at 32,767 characters.
inline constexpr std::size_t MaxPathOctets = 32 * 1024;

// The number of octets of the library's string before its NUL. The length
// word in front of it is not trusted: a library that sets it wrong, or
// leaves the NUL out, must not make the program read past the text. The NUL
// is looked for in at most MaxPathOctets octets; nothing when it is not
// there (a string too long, or not terminated). A null string is empty.
inline std::optional<std::size_t> libraryStringLength(const char *text)
{
    if (!text)
        return 0;
    const void *nul = std::memchr(text, 0, MaxPathOctets);
    if (!nul)
        return std::nullopt;
    return static_cast<std::size_t>(static_cast<const char *>(nul) - text);
}

} // namespace medrova::channels::galenos
