#include "StoredFiles.h"

#include "StoredFileFormat.h"

#include "platform/Error.h"
#include "platform/FileReplace.h"
#include "platform/WindowsPath.h"

#include <QDir>
#include <QFile>

using namespace Qt::Literals::StringLiterals;

// The resource file is generated at build time; a static library's resources
// must be registered by name.
static void registerStoredFileResources()
{
    Q_INIT_RESOURCE(storedfiles);
}

namespace medrova::update {

using platform::Error;

namespace {

const QString &storeFolder()
{
    static const QString folder = [] {
        registerStoredFileResources();
        return u":/medrova/stored"_s;
    }();
    return folder;
}

QString fileCreateError(const QString &path, const QString &reason)
{
    return u"Cannot create file \""_s + path + u"\". "_s + reason;
}

} // namespace

QStringList storedFileNames()
{
    return QDir(storeFolder()).entryList(QDir::Files, QDir::Name | QDir::IgnoreCase);
}

QByteArray packedStoredFile(const QString &name)
{
    const QStringList names = storedFileNames();
    for (const QString &stored : names) {
        if (stored.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        QFile file(storeFolder() + u'/' + stored);
        if (!file.open(QIODevice::ReadOnly))
            break;
        return file.readAll();
    }
    throw Error(u"Program içinde \""_s + name + u"\" adlı dosya yok."_s);
}

void ExtractStoredFile(const QString &name, const QString &path)
{
    const QByteArray content = unpackStoredFile(packedStoredFile(name));
    const QString target = platform::existingHostPath(path);
    // A writable file in a folder we may not create files in is written in place.
    if (const auto failure = platform::replaceFile(target, content, true))
        throw Error(fileCreateError(path, failure->reason));
    // The carried files are a library and a program: where permissions
    // matter, they must be loadable and startable.
    QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::ExeOwner | QFileDevice::ExeGroup
                              | QFileDevice::ExeOther);
}

} // namespace medrova::update
