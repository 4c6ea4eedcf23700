#include "UiFonts.h"

#include "platform/WindowsPath.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QStringList>

using namespace Qt::Literals::StringLiterals;

namespace medrova {
namespace {

const QString tahoma = u"Tahoma"_s;

// Font files that hold Tahoma: the prefix's Windows font folder first, then
// the copy that Wine ships (Debian's fonts-wine).
QStringList tahomaFileCandidates()
{
    QStringList files;
    for (const QString &name : {u"tahoma.ttf"_s, u"tahomabd.ttf"_s})
        files << platform::existingHostPath(u"c:\\windows\\Fonts\\"_s + name);
    files << u"/usr/share/wine/fonts/tahoma.ttf"_s << u"/usr/share/wine/fonts/tahomabd.ttf"_s;
    return files;
}

QString resolveFamily()
{
    if (QFontDatabase::hasFamily(tahoma))
        return tahoma;
    bool registered = false;
    for (const QString &file : tahomaFileCandidates()) {
        if (!QFileInfo::exists(file))
            continue;
        const int id = QFontDatabase::addApplicationFont(file);
        if (id >= 0 && QFontDatabase::applicationFontFamilies(id).contains(tahoma, Qt::CaseInsensitive))
            registered = true;
    }
    if (registered)
        return tahoma;
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

} // namespace

QString tahomaFamily()
{
    // After the first registration the font database knows the family, so
    // later calls return at the first test.
    return resolveFamily();
}

bool tahomaAvailable()
{
    return tahomaFamily() == tahoma;
}

QFont tahomaFont(qreal pointSize, bool bold)
{
    QFont font(tahomaFamily());
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}

QFont tahomaPixelFont(int pixelSize, bool bold)
{
    QFont font(tahomaFamily());
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

} // namespace medrova
