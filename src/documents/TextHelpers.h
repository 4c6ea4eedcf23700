#pragma once
// Turning wholesalers' number and date texts into numbers and back.
// Free functions without state.
#include "DateValue.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace medrova::platform {
struct RegionalSettings;
}

namespace medrova::documents {

// The text with every character that is not 0-9 removed.
QString DigitsOnly(const QString &text);

// Tolerant amount parser: guesses the decimal mark from the text itself
// ("1.234,56" and "1,234.56" both give 1234.56); never negative; 0 when no
// number can be formed.
double ParseAmount(const QString &text);

// "YYYYMMDD" -> "DD/MM/YYYY" for exactly eight characters; otherwise unchanged.
QString CompactDateToDmy(const QString &text);

// Every non-digit replaced by the locale's decimal separator.
QString LocalizeDecimalText(const QString &text, const platform::RegionalSettings &regional);

// A number written in the locale's notation: optional sign, digits with at
// most one decimal separator, optional exponent ("1E-6"); blanks around it
// are allowed, grouping marks are not. nullopt when the text is no such
// number or is out of range.
std::optional<double> parseLocaleNumber(const QString &text, const platform::RegionalSettings &regional);
// The same notation read as a currency amount in whole units of 1/10000
// (rounded to the nearest unit, halves to even); nullopt beyond the currency
// range (about ±9.2e14).
std::optional<qint64> parseCurrencyUnits(const QString &text, const platform::RegionalSettings &regional);

// Sets the day ('D'), month ('M') or year ('Y') of `date` to `value` (>0);
// anything else returns the date unchanged. Throws medrova::platform::Error on an
// invalid combination.
DateValue SetDatePart(QChar part, int value, DateValue date);

// "Today" for ComputeAverageDue; injectable for tests.
using TodayFunction = std::function<QDate()>;
QDate systemToday();

// Amount-weighted average due date over entries "date=amount" (date in the
// short date spelling, amount in the locale's decimal notation). Fixed point
// in units of 1/10000. 0 (the zero date) when the total is not positive.
// Every entry counts, however many there are.
DateValue ComputeAverageDue(const QStringList &entries, const platform::RegionalSettings &regional,
                            const TodayFunction &today = systemToday);

// Amount formats.
// "#,##0.00": thousands grouped with the locale's separator, two decimals.
QString formatAmountGrouped(double value, const platform::RegionalSettings &regional);
// "#.00": two decimals, no grouping, no digit before the separator for |x| < 1.
QString formatAmountPlain(double value, const platform::RegionalSettings &regional);
// General decimal form: at most 15 significant digits, the locale's decimal
// separator, no grouping, no trailing zeros; exponent only below 0.00001 or
// beyond 15 integer digits.
QString formatGeneralDecimal(double value, const platform::RegionalSettings &regional);

} // namespace medrova::documents
