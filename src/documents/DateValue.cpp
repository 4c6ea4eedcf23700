#include "DateValue.h"

#include "platform/RegionalSettings.h"

#include <QStringList>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace medrova::documents {

using platform::RegionalSettings;

namespace {

// The range of day numbers that name a calendar date (years 1 to 9999).
constexpr double FirstDay = -693593.0;
constexpr double LastDay = 2958465.0;

// Order of day, month and year in a short date format such as "dd.MM.yyyy".
struct DateOrder
{
    int day = 0, month = 1, year = 2; // index of each part in the text
};

DateOrder dateOrder(const QString &format)
{
    int d = format.indexOf(QLatin1Char('d'));
    int m = format.indexOf(QLatin1Char('M'));
    int y = format.indexOf(QLatin1Char('y'));
    if (d < 0 || m < 0 || y < 0)
        return {};
    auto rank = [&](int position) { return int(position > d) + int(position > m) + int(position > y); };
    return {rank(d), rank(m), rank(y)};
}

bool readNumber(const QString &text, int &value)
{
    if (text.isEmpty() || text.size() > 4)
        return false;
    value = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
        value = value * 10 + (c.unicode() - u'0');
    }
    return true;
}

} // namespace

QDate dateZero()
{
    return QDate(1899, 12, 30);
}

DateValue toDateValue(const QDate &date)
{
    if (!date.isValid())
        return 0;
    return DateValue(dateZero().daysTo(date));
}

QDate toDate(DateValue value)
{
    if (!std::isfinite(value))
        return {};
    const double day = std::floor(value);
    if (day < FirstDay || day > LastDay)
        return {};
    return dateZero().addDays(qint64(day));
}

QString formatShortDate(DateValue value, const RegionalSettings &regional)
{
    const QDate date = toDate(value);
    if (!date.isValid())
        return {};
    return date.toString(regional.shortDateFormat);
}

std::optional<QDate> parseShortDate(const QString &text, const RegionalSettings &regional)
{
    // Day, month and year as numbers between the locale's date separators;
    // one- or two-digit days and months are both accepted.
    const QStringList parts = text.trimmed().split(regional.dateSeparator);
    if (parts.size() != 3)
        return std::nullopt;
    const DateOrder order = dateOrder(regional.shortDateFormat);
    int day = 0, month = 0, year = 0;
    if (!readNumber(parts[order.day].trimmed(), day) || !readNumber(parts[order.month].trimmed(), month)
        || !readNumber(parts[order.year].trimmed(), year))
        return std::nullopt;
    // A two-digit year falls in the hundred years that begin fifty years ago.
    if (parts[order.year].trimmed().size() <= 2) {
        const int pivot = QDate::currentDate().year() - 50;
        year += pivot / 100 * 100;
        if (year < pivot)
            year += 100;
    }
    if (year < 1 || year > 9999)
        return std::nullopt;
    const QDate date(year, month, day);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

} // namespace medrova::documents
