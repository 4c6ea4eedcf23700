/*
 * Builds regional settings by starting from the Turkish defaults and overwriting them from a
 * QLocale. A separator the locale leaves empty keeps its Turkish default. The short date format is
 * rebuilt as numeric fields only, in the locale's order.
 */
#include "RegionalSettings.h"

#include <QLocale>

using namespace Qt::Literals::StringLiterals;

namespace medrova::platform {

namespace {

QChar firstCharOr(const QString &text, QChar fallback)
{
    return text.isEmpty() ? fallback : text.front();
}

// A locale's short date format as numbers only: two-digit day and month,
// four-digit year, in the locale's order and with its separator.
void applyShortDate(const QString &localeFormat, RegionalSettings &settings)
{
    QString order;      // "dMy" in the locale's order
    QChar separator;
    for (qsizetype i = 0; i < localeFormat.size();) {
        const QChar c = localeFormat[i];
        if (c == u'\'') { // quoted literal
            const qsizetype close = localeFormat.indexOf(u'\'', i + 1);
            // An unclosed quote makes the rest of the format literal, so scanning stops there.
            i = close < 0 ? localeFormat.size() : close + 1;
            continue;
        }
        if (c == u'd' || c == u'M' || c == u'y') {
            qsizetype run = i;
            while (run < localeFormat.size() && localeFormat[run] == c)
                ++run;
            // "ddd"/"dddd" are day names: not part of a numeric date.
            if (!(c == u'd' && run - i > 2) && !order.contains(c))
                order += c;
            i = run;
            continue;
        }
        // A separator is taken only after the first field, so nothing before it counts. Letters
        // and blanks never count. For "M/d/yy" the first '/' gives order "Mdy", separator '/' and
        // the format "MM/dd/yyyy".
        if (separator.isNull() && !order.isEmpty() && !c.isLetter() && !c.isSpace())
            separator = c;
        ++i;
    }
    // Fewer than three distinct fields means the locale format had no usable numeric date, so
    // day-month-year is used.
    if (order.size() != 3)
        order = u"dMy"_s;
    // For "dddd, d MMMM y" the comma comes before any field and the rest are blanks, so no
    // separator is found. The '.' already in `settings` stays, giving "dd.MM.yyyy".
    if (separator.isNull())
        separator = settings.dateSeparator;
    QString format;
    for (const QChar field : std::as_const(order)) {
        if (!format.isEmpty())
            format += separator;
        format += field == u'd' ? u"dd"_s : field == u'M' ? u"MM"_s : u"yyyy"_s;
    }
    settings.dateSeparator = separator;
    settings.shortDateFormat = format;
}

} // namespace

RegionalSettings RegionalSettings::turkish()
{
    return RegionalSettings{QLatin1Char(','), QLatin1Char('.'), QLatin1Char('.'), u"dd.MM.yyyy"_s};
}

RegionalSettings RegionalSettings::pointDecimal()
{
    return RegionalSettings{QLatin1Char('.'), QLatin1Char(','), QLatin1Char('/'), u"dd/MM/yyyy"_s};
}

RegionalSettings RegionalSettings::system()
{
    return fromLocale(QLocale::system());
}

RegionalSettings RegionalSettings::fromLocale(const QLocale &locale)
{
    // Starting from turkish() keeps a defined separator for firstCharOr and applyShortDate to fall
    // back on.
    RegionalSettings settings = turkish();
    settings.decimalSeparator = firstCharOr(locale.decimalPoint(), settings.decimalSeparator);
    settings.thousandSeparator = firstCharOr(locale.groupSeparator(), settings.thousandSeparator);
    applyShortDate(locale.dateFormat(QLocale::ShortFormat), settings);
    return settings;
}

} // namespace medrova::platform
