#pragma once
// Loading a library and looking up its entry points by name (QLibrary:
// LoadLibrary on Windows, the dynamic loader elsewhere). A library built for
// another machine than the program (a 32-bit one in a 64-bit program) fails
// to load; the caller can tell from fileName() and peMachine().
#include <QString>
#include <memory>

class QLibrary;

namespace medrova::platform {

class NativeLibrary
{
public:
    NativeLibrary();
    ~NativeLibrary();
    NativeLibrary(NativeLibrary &&) noexcept;
    NativeLibrary &operator=(NativeLibrary &&) noexcept;

    // Loads the library at `path` (Windows or host path). Returns false and
    // stays unloaded when loading fails.
    bool load(const QString &path);
    bool isLoaded() const;
    void unload();
    // Entry point by name, or nullptr.
    void *resolve(const char *symbol) const;
    QString errorString() const;
    // The host file of the last load, also when it failed (empty before).
    QString fileName() const;

private:
    std::unique_ptr<QLibrary> m_library;
    QString m_fileName;
};

} // namespace medrova::platform
