#pragma once
// A Windows profile (.ini) file read and written value by value, with no
// cache: every call opens the file, reads or writes, and lets go.
#include <QString>
#include <QStringList>

namespace medrova::platform {

class ProfileFile
{
public:
    // Older copies may stand in for the file: until `hostFileName` exists,
    // the first of `olderFiles` that exists is read, and the first write or
    // removal starts from its content (copy on write; the older file itself
    // is never changed).
    explicit ProfileFile(QString hostFileName, QStringList olderFiles = {});

    // Missing file, section or key read as empty text. Section and key names
    // compare without regard to case, as the Windows profile functions do;
    // blanks around key and value are dropped, so is one pair of quotes
    // enclosing the value. The file may be in code page 1254 or UTF-8.
    QString read(const QString &section, const QString &key) const;

    // Writes one value, keeping every other line of the file and its
    // encoding (a new file is code page 1254 with CR LF). The new file
    // replaces the old one atomically. A line break ends the value. Throws medrova::platform::Error
    // "Unable to write to <file>" when the file cannot be written.
    void write(const QString &section, const QString &key, const QString &value) const;

    // Removes the key's line, keeping every other line and the encoding; a
    // missing file, section or key leaves the file untouched. Throws as write().
    void remove(const QString &section, const QString &key) const;

    // The file written.
    const QString &fileName() const { return m_fileName; }
    // The file read now: fileName() or the older copy standing in for it.
    QString sourceFile() const;

private:
    QString m_fileName;
    QStringList m_olderFiles;
};

} // namespace medrova::platform
