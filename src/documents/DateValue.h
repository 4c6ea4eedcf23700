#pragma once
// Date values as the invoice data uses them: day numbers where day 0 is
// 30 December 1899 and the fraction of a day is the time. 0 is "no date".
#include <QDate>
#include <QString>
#include <optional>

namespace medrova::platform {
struct RegionalSettings;
}

namespace medrova::documents {

using DateValue = double;

QDate dateZero(); // 1899-12-30
DateValue toDateValue(const QDate &date);
// The calendar date of the whole-day part (fraction dropped, towards the earlier day).
QDate toDate(DateValue value);
// Date part in the short date format ("30.12.1899" for 0 under Turkish settings).
QString formatShortDate(DateValue value, const platform::RegionalSettings &regional);
// Parses `text` in the short date order; nullopt when it is not a valid date.
std::optional<QDate> parseShortDate(const QString &text, const platform::RegionalSettings &regional);

} // namespace medrova::documents
