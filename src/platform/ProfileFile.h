#pragma once
// A Windows profile (.ini) file read and written value by value, with no
// cache: every call opens the file, reads or writes, and lets go.
#include <QString>

namespace medrova::platform {

class ProfileFile
{
public:
    explicit ProfileFile(QString hostFileName);

    // Missing file, section or key read as empty text. Section and key names
    // compare without regard to case, as the Windows profile functions do.
    QString read(const QString &section, const QString &key) const;

    // Writes one value, keeping every other line of the file. The new file
    // replaces the old one atomically. Throws medrova::Error
    // "Unable to write to <file>" when the file cannot be written.
    void write(const QString &section, const QString &key, const QString &value) const;

    const QString &fileName() const { return m_fileName; }

private:
    QString m_fileName;
};

} // namespace medrova::platform
