#pragma once
// The user's regional settings that the program formats and parses with.
// Tests construct them explicitly instead of depending on the machine.
#include <QChar>
#include <QString>

class QLocale;

namespace medrova::platform {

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
    // The settings of `locale`: its separators, and its short date format as
    // two-digit day and month and four-digit year in the locale's order.
    static RegionalSettings fromLocale(const QLocale &locale);
};

} // namespace medrova::platform
