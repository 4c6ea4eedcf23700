#pragma once
// Loading a library and looking up its entry points by name.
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

private:
    std::unique_ptr<QLibrary> m_library;
};

} // namespace medrova::platform
