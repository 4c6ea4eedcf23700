#include "UiFonts.h"

#include "platform/WindowsPath.h"

#include <QFileInfo>
#include <QFontDatabase>

using namespace Qt::Literals::StringLiterals;

namespace medrova::app {
namespace {

const QString tahoma = u"Tahoma"_s;

// Registers the Tahoma faces among `files` that exist; true when one was.
bool registerTahoma(const QStringList &files)
{
    bool registered = false;
    for (const QString &file : files) {
        if (!QFileInfo::exists(file))
            continue;
        const int id = QFontDatabase::addApplicationFont(file);
        if (id >= 0 && QFontDatabase::applicationFontFamilies(id).contains(tahoma, Qt::CaseInsensitive))
            registered = true;
    }
    return registered;
}

QString resolveFamily()
{
    if (QFontDatabase::hasFamily(tahoma))
        return tahoma;
    // The prefix's Windows font folder first, then the copy that Wine ships
    // (Debian's fonts-wine). Wine's own bold face is hardly heavier than its
    // regular one, so only the regular face is taken from there and bold text
    // is emboldened from it, which reads as bold.
    const QString fonts = u"c:\\windows\\Fonts\\"_s;
    if (registerTahoma({platform::existingHostPath(fonts + u"tahoma.ttf"_s),
                        platform::existingHostPath(fonts + u"tahomabd.ttf"_s)})
        || registerTahoma({u"/usr/share/wine/fonts/tahoma.ttf"_s}))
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

QColor inactiveCaptionColour(const QPalette &palette)
{
    const QColor colour = palette.color(QPalette::Inactive, QPalette::Highlight);
    if (colour.isValid() && colour.lightness() < 190)
        return colour;
    return QColor(122, 150, 223);
}

} // namespace medrova::app
