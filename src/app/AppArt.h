#pragma once
// The program's own pictures, painted in code so that they need no files and
// render the same on every platform (offscreen included).
#include <QIcon>
#include <QPixmap>
#include <QSize>

namespace medrova::app {

// The logo: a green pharmacy cross and the word "Medrova".
QPixmap medrovaLogo(const QSize &size = QSize(128, 54));

// The window icon: the green cross alone.
QIcon medrovaWindowIcon();

} // namespace medrova::app
