/*
 * Builds the program's file version from four numbers fixed at compile time and formats it in two
 * ways. A number the build does not define becomes 0, so a build with none of them reads 0.0.0.0.
 */
#include "Version.h"

#ifndef MEDROVA_VERSION_MAJOR
#define MEDROVA_VERSION_MAJOR 0
#endif
#ifndef MEDROVA_VERSION_MINOR
#define MEDROVA_VERSION_MINOR 0
#endif
#ifndef MEDROVA_VERSION_RELEASE
#define MEDROVA_VERSION_RELEASE 0
#endif
#ifndef MEDROVA_VERSION_BUILD
#define MEDROVA_VERSION_BUILD 0
#endif

using namespace Qt::Literals::StringLiterals;

namespace medrova::platform {

FileVersion FileVersion::current()
{
    return FileVersion{MEDROVA_VERSION_MAJOR, MEDROVA_VERSION_MINOR, MEDROVA_VERSION_RELEASE,
                       MEDROVA_VERSION_BUILD};
}

QString FileVersion::compact() const
{
    return QString::number(major) + QString::number(minor) + QString::number(release) + QString::number(build);
}

QString FileVersion::dotted() const
{
    return QString::number(major) + u'.' + QString::number(minor) + u'.' + QString::number(release) + u'.'
        + QString::number(build);
}

} // namespace medrova::platform
