#pragma once
// The program's own file version, set in CMake and compiled in.
#include <QString>

namespace medrova::platform {

struct FileVersion
{
    quint16 major = 0, minor = 0, release = 0, build = 0;

    static FileVersion current();
    // The four numbers in decimal, joined without separator: 1.7.0.0 -> "1700".
    QString compact() const;
    // The four numbers joined by ".": "1.7.0.0".
    QString dotted() const;
};

} // namespace medrova::platform
