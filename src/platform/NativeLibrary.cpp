/*
 * Wraps one QLibrary, owned through m_library, together with the file name it was asked to open.
 * load() first unloads and drops any earlier library, resolve() returns null unless a library is
 * loaded, and both the destructor and move assignment unload whatever the object holds.
 */
#include "NativeLibrary.h"

#include "WindowsPath.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

using namespace Qt::Literals::StringLiterals;

namespace medrova::platform {

namespace {

// A bare name is looked for in the program's own folder first, as the
// Windows library search does; otherwise the system's search takes it.
QString libraryFile(const QString &path)
{
    // A path with a separator, or in Windows form, is mapped to an existing host path instead of
    // being searched for.
    if (path.contains(u'/') || path.contains(u'\\') || isWindowsPath(path))
        return existingHostPath(path);
    if (QCoreApplication::instance()) {
        const QString folder = QCoreApplication::applicationDirPath();
        // The name is matched in the program's folder without regard to case.
        const QString found = findEntryIgnoringCase(folder, path);
        if (!found.isEmpty())
            return QDir(folder).filePath(found);
    }
    // Without an application object, or when nothing matches, the bare name goes to QLibrary's own
    // search.
    return path;
}

} // namespace

NativeLibrary::NativeLibrary() = default;

NativeLibrary::~NativeLibrary()
{
    unload();
}

NativeLibrary::NativeLibrary(NativeLibrary &&) noexcept = default;

NativeLibrary &NativeLibrary::operator=(NativeLibrary &&other) noexcept
{
    if (this != &other) {
        // The target's own library is unloaded before it takes over the other's; the moved-from
        // pointer is left null.
        unload();
        m_library = std::move(other.m_library);
        m_fileName = std::move(other.m_fileName);
    }
    return *this;
}

bool NativeLibrary::load(const QString &path)
{
    unload();
    m_fileName = libraryFile(path);
    auto library = std::make_unique<QLibrary>(m_fileName);
    const bool loaded = library->load();
    m_library = std::move(library); // kept for errorString() also on failure
    return loaded;
}

bool NativeLibrary::isLoaded() const
{
    return m_library && m_library->isLoaded();
}

void NativeLibrary::unload()
{
    if (m_library && m_library->isLoaded())
        m_library->unload();
    // After reset, errorString() returns an empty string.
    m_library.reset();
}

void *NativeLibrary::resolve(const char *symbol) const
{
    if (!isLoaded())
        return nullptr;
    return reinterpret_cast<void *>(m_library->resolve(symbol));
}

QString NativeLibrary::fileName() const
{
    return m_fileName;
}

QString NativeLibrary::errorString() const
{
    return m_library ? m_library->errorString() : QString();
}

} // namespace medrova::platform
