#pragma once
// Keeps every invoice file an import has consumed. The agent programs expect
// their file to disappear once read; instead of deleting it we move it into
// DataFolder + "Arsiv\<date>\", so a document that failed to import can still
// be looked at or read again.
#include <QDateTime>
#include <QString>
#include <functional>

namespace medrova::channels {

using ClockFunction = std::function<QDateTime()>;

class ConsumedFileArchive
{
public:
    // `dataFolder` is a Windows or host folder ending in a separator.
    explicit ConsumedFileArchive(QString dataFolder, ClockFunction now = {});

    // Moves `file` (as the program knows it: Windows, host or relative path)
    // into today's archive folder under a name no earlier file has, e.g.
    // "e-fatura-143012-1.xml". Returns the new path spelt like dataFolder.
    // Throws medrova::platform::Error when the file cannot be moved; it then stays
    // where it was.
    QString archive(const QString &file) const;

    // The folder archive() uses at `when`.
    QString folderFor(const QDateTime &when) const;

private:
    QString m_dataFolder;
    ClockFunction m_now;
};

} // namespace medrova::channels
