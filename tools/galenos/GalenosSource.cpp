/*
 * Finds where the pharmacy's invoice document comes from and copies it into a local temporary
 * file. The place is a single value under one section of an INI file kept in the Windows folder.
 * Off Windows, that folder and any drive-letter path are mapped into the Wine prefix by
 * hostPathOf, which matches each path part to an existing entry regardless of case. readSource and
 * writeSource read and replace the setting. fetchInvoiceFile downloads the document when the
 * setting is an http(s) address and otherwise reads the fixed invoice file from the folder, then
 * writes the bytes to a temporary file that the caller then owns.
 */
#include "GalenosSource.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QStringList>
#include <QTemporaryFile>
#include <QUrl>

using namespace Qt::Literals::StringLiterals;

namespace galenos {

namespace {

const QString Section = u"[Galenos]"_s;
const QString Key = u"Kaynak="_s;

QString prefixRoot()
{
    // An unset or empty WINEPREFIX falls back to the default prefix in the home folder.
    QString prefix = qEnvironmentVariable("WINEPREFIX");
    if (prefix.isEmpty())
        prefix = QDir::homePath() + u"/.wine"_s;
    return prefix;
}

QString windowsFolder()
{
#ifdef Q_OS_WIN
    const QString windows = qEnvironmentVariable("SystemRoot");
    return windows.isEmpty() ? u"C:/Windows"_s : QDir::fromNativeSeparators(windows);
#else
    // Off Windows the Windows folder is looked up inside the prefix, so the letter case on disk
    // need not match.
    return hostPathOf(u"c:\\windows"_s);
#endif
}

// Returns the on-disk spelling of `name` in `folder`: the exact name when it exists, else the
// first case-insensitive match, else `name` unchanged so that a path to an entry not yet made can
// still be built.
QString entryIgnoringCase(const QDir &folder, const QString &name)
{
    if (folder.exists(name))
        return name;
    // Hidden entries are listed too, so they can be matched as well.
    const QStringList entries = folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return entry;
    }
    return name;
}

} // namespace

QString hostPathOf(const QString &path)
{
#ifdef Q_OS_WIN
    return path;
#else
    // Only drive-letter paths are mapped: "c:" alone, or a letter and a colon followed by a slash
    // of either kind. For example "d:\a\b" qualifies, while "dir\x" and "\\server\x" pass through
    // unchanged.
    const bool windowsPath = path.size() >= 2 && path[1] == u':' && path[0].isLetter()
        && (path.size() == 2 || path[2] == u'\\' || path[2] == u'/');
    if (!windowsPath)
        return path;
    const QChar drive = path[0].toLower();
    QString result = prefixRoot();
    // Drive C maps to drive_c in the prefix; other drives go through the dosdevices links, so
    // "d:\Data\X" becomes <prefix>/dosdevices/d:/Data/X before case matching.
    result += drive == u'c' ? u"/drive_c"_s : QString(u"/dosdevices/"_s + drive + u':');
    QString rest = path.mid(2);
    rest.replace(u'\\', u'/');
    const QStringList parts = rest.split(u'/', Qt::SkipEmptyParts);
    // Each part is matched against the folder built so far, so a part whose folder is missing is
    // kept as written.
    for (const QString &part : parts)
        result += u'/' + entryIgnoringCase(QDir(result), part);
    return result;
#endif
}

QString settingsFile()
{
    return windowsFolder() + u"/Galenos.ini"_s;
}

QString readSource()
{
    QFile file(settingsFile());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    // A section header turns inSection on only for the Galenos section, ignoring case, and the
    // first Kaynak= line inside it gives the trimmed value. A missing file, section or key gives
    // an empty string.
    bool inSection = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(u'['))
            inSection = line.compare(Section, Qt::CaseInsensitive) == 0;
        else if (inSection && line.startsWith(Key, Qt::CaseInsensitive))
            return line.mid(Key.size()).trimmed();
    }
    return {};
}

bool writeSource(const QString &source)
{
    // The folder is made first because the save file cannot create missing directories, and off
    // Windows the prefix's windows folder may not exist yet.
    QDir().mkpath(QFileInfo(settingsFile()).absolutePath());
    QSaveFile file(settingsFile());
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The whole file is rewritten with only this section and key, each line ending in CR LF; any
    // other content of the INI file is not kept.
    file.write((Section + u"\r\n"_s + Key + source + u"\r\n"_s).toUtf8());
    // commit() replaces the old file only when every write succeeded.
    return file.commit();
}

bool isWebAddress(const QString &source)
{
    return source.startsWith(u"http://"_s, Qt::CaseInsensitive)
        || source.startsWith(u"https://"_s, Qt::CaseInsensitive);
}

QString fetchInvoiceFile(const QString &source, QString &error)
{
    // A blank source fails before any temporary file is made.
    if (source.trimmed().isEmpty()) {
        error = u"Faturaların alınacağı yer ayarlanmamış."_s;
        return {};
    }
    QTemporaryFile target(QDir::tempPath() + u"/galenos-XXXXXX.xml"_s);
    // The file must outlive this function because its name is returned; on failure it is removed
    // explicitly below.
    target.setAutoRemove(false);
    if (!target.open()) {
        error = u"Geçici dosya açılamadı: "_s + target.errorString();
        return {};
    }

    QByteArray document;
    if (isWebAddress(source)) {
        // The network manager needs an application object to run its events; without one the fetch
        // fails with this error instead.
        if (!QCoreApplication::instance()) {
            error = u"İnternetten almak için uygulama nesnesi gerekli."_s;
        } else {
            QNetworkAccessManager network;
            QNetworkRequest request{QUrl(source)};
            // A transfer with no progress for 60 s is aborted, so the local event loop cannot wait
            // forever on a stalled server.
            request.setTransferTimeout(60000);
            QNetworkReply *reply = network.get(request);
            QEventLoop loop;
            QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
            // Blocks here, still processing events, until the reply finishes.
            loop.exec();
            // A transport error is reported first; otherwise any status other than 200, such as
            // 404, is an error.
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (reply->error() != QNetworkReply::NoError)
                error = source + u" alınamadı: "_s + reply->errorString();
            else if (status != 200)
                error = source + u" alınamadı: HTTP "_s + QString::number(status);
            else
                document = reply->readAll();
            // The reply is deleted here, before the manager it came from goes out of scope.
            delete reply;
        }
    } else {
        QString folder = hostPathOf(source);
        // The invoice file is looked up in the folder with its name matched regardless of case.
        QFile file(QDir(folder).filePath(entryIgnoringCase(QDir(folder), QStringView(InvoiceFileInFolder).toString())));
        if (file.open(QIODevice::ReadOnly))
            document = file.readAll();
        else
            error = file.fileName() + u" okunamadı: "_s + file.errorString();
    }

    // A short write counts as failure; an empty document with no error writes zero bytes and still
    // yields a path to an empty file.
    if (error.isEmpty() && target.write(document) != document.size())
        error = u"Geçici dosyaya yazılamadı: "_s + target.errorString();
    target.close();
    if (!error.isEmpty()) {
        // On any error the temporary file is deleted, so the caller gets either a path to a
        // complete copy or an empty string.
        target.remove();
        return {};
    }
    return target.fileName();
}

} // namespace galenos
