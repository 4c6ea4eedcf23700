#pragma once
// The user's regional settings that the program formats and parses with.
// Tests construct them explicitly instead of depending on the machine.
#include <QChar>
#include <QString>

namespace medrova {

struct RegionalSettings
{
    QChar decimalSeparator = QLatin1Char(',');
    QChar thousandSeparator = QLatin1Char('.');
    QChar dateSeparator = QLatin1Char('.');
    // Short date format in Qt's notation ("dd.MM.yyyy").
    QString shortDateFormat = QStringLiteral("dd.MM.yyyy");

    static RegionalSettings turkish();
    // A point-decimal locale: "." "," "/" dd/MM/yyyy.
    static RegionalSettings pointDecimal();
    // The machine's own settings (QLocale::system()).
    static RegionalSettings system();
};

} // namespace medrova
