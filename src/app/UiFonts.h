#pragma once
// The windows are laid out for Tahoma. Where the machine has it (installed, in
// the prefix's Fonts folder or in Wine's own font set) it is used; otherwise
// the system's sans-serif font takes its place.
#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

namespace medrova::app {

// Family to use for Tahoma texts; registers a Tahoma font file on first use
// when the font database does not know it yet.
QString tahomaFamily();
bool tahomaAvailable();

// Tahoma (or its stand-in) at a point size.
QFont tahomaFont(qreal pointSize, bool bold = false);
// Tahoma (or its stand-in) at a pixel height.
QFont tahomaPixelFont(int pixelSize, bool bold = false);

// The system's inactive-caption colour, behind the status strip and the
// detail window's boxes: the style's inactive highlight, or a grey-blue when
// the style gives none that white text can stand on.
QColor inactiveCaptionColour(const QPalette &palette);

} // namespace medrova::app
