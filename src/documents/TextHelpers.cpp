/*
 * Converts number and date texts to values and back, taking only the decimal and thousands
 * separators from RegionalSettings. readDecimalText splits locale-strict input into a sign, a
 * digit string and a power of ten. parseLocaleNumber hands that to std::from_chars, and
 * parseCurrencyUnits rounds it exactly into 1/10000 units. For output, DecimalDigits takes the 18
 * significant digits of a double and rounds them half up for the two-decimal and general formats.
 * ParseAmount guesses the decimal mark from the text itself, and ComputeAverageDue combines date
 * parsing, currency units and the overflow-tolerant UnitSum into an amount-weighted average date.
 */
#include "TextHelpers.h"

#include "platform/Error.h"
#include "platform/RegionalSettings.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

using namespace Qt::Literals::StringLiterals;

namespace medrova::documents {

using platform::Error;
using platform::RegionalSettings;

namespace {

// Only ASCII 0-9 count; the char conversions in digitsOf and readDecimalText rely on each accepted
// character being a single ASCII byte.
bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Reads ASCII digits (optionally with one '.' and an exponent) as a double;
// nullopt when the value is out of range.
std::optional<double> readDouble(const std::string &text)
{
    double value = 0;
    // std::from_chars ignores the C locale and accepts no leading '+' or blanks. The end check
    // rejects trailing characters, and the isfinite check drops the "inf" and "nan" spellings it
    // would otherwise accept.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Concatenates every ASCII digit of the text and drops signs, separators and letters, so
// "-1.234,5" gives "12345".
std::string digitsOf(QStringView text)
{
    std::string digits;
    digits.reserve(size_t(text.size()));
    for (QChar c : text)
        if (isDigit(c))
            digits.push_back(char(c.unicode()));
    return digits;
}

// A decimal number as read from a text: value = mantissa × 10^exponent, the
// mantissa being a run of digits without leading zeros ("" for zero).
struct DecimalText
{
    bool negative = false;
    std::string mantissa;
    long long exponent = 0;
};

// Blanks and control characters, as trimmed around numbers.
bool isBlank(QChar c)
{
    return c.unicode() <= 0x20;
}

// Returns a view into the caller's string, so that string must outlive it; an all-blank text gives
// an empty view.
QStringView trimBlanks(QStringView text)
{
    qsizetype begin = 0, end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

// The whole trimmed text must match: sign, digits with at most one separator, then an optional
// exponent. With ',' as separator, "-0,050E2" gives negative, mantissa "50", fractionDigits 3 and
// exponent 2, so number.exponent is 2 - 3 = -1 and the value is -5.0.
std::optional<DecimalText> readDecimalText(const QString &text, QChar decimalSeparator)
{
    const QStringView s = trimBlanks(text);
    DecimalText number;
    qsizetype i = 0;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) {
        number.negative = s[i] == u'-';
        ++i;
    }
    // Counts every digit read, leading zeros included, so "0" and "0,00" are numbers with an empty
    // mantissa while "," alone is not.
    int mantissaDigits = 0;
    long long fractionDigits = 0;
    bool inFraction = false;
    for (; i < s.size(); ++i) {
        const QChar c = s[i];
        if (isDigit(c)) {
            ++mantissaDigits;
            if (!(number.mantissa.empty() && c == u'0'))
                number.mantissa.push_back(char(c.unicode()));
            if (inFraction)
                ++fractionDigits;
        } else if (c == decimalSeparator && !inFraction) {
            inFraction = true;
        } else {
            // Any other character ends the digits; only an exponent may follow, otherwise the end
            // check below fails.
            break;
        }
    }
    if (mantissaDigits == 0)
        return std::nullopt;
    long long exponent = 0;
    if (i < s.size() && (s[i] == u'e' || s[i] == u'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) {
            negativeExponent = s[i] == u'-';
            ++i;
        }
        int exponentDigits = 0;
        for (; i < s.size() && isDigit(s[i]); ++i) {
            ++exponentDigits;
            // Stops growing past 10^8, so the accumulation cannot overflow long long however many
            // exponent digits follow.
            if (exponent < 100000000)
                exponent = exponent * 10 + (s[i].unicode() - u'0');
        }
        if (exponentDigits == 0)
            return std::nullopt;
        if (negativeExponent)
            exponent = -exponent;
    }
    if (i != s.size())
        return std::nullopt;
    number.exponent = exponent - fractionDigits;
    return number;
}

// The decimal digits of a double as the platform's float formatting sees
// them: eighteen significant digits, then rounded half up wherever a format
// cuts them.
struct DecimalDigits
{
    bool negative = false;
    std::string digits; // no trailing zeros; empty for zero
    int exponent = 0;   // value = 0.d1d2d3... × 10^exponent

    // Takes the digits from std::to_chars in scientific form with 17 decimals. For 1234.5,
    // "1.23450000000000000e+03" gives digits "123450000000000000", power 3 and exponent 4, and
    // trimZeros leaves "12345". Zero, including -0.0, keeps its sign but an empty digit string.
    explicit DecimalDigits(double value)
    {
        negative = std::signbit(value);
        value = std::fabs(value);
        if (value == 0)
            return;
        char buffer[64];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 17);
        const std::string_view text(buffer, size_t(result.ptr - buffer));
        const size_t e = text.find('e');
        for (size_t i = 0; i < e; ++i)
            if (text[i] != '.')
                digits.push_back(text[i]);
        int power = 0;
        // from_chars rejects a '+', so parsing starts after it; a '-' is kept and parsed.
        std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(), power);
        exponent = power + 1;
        trimZeros();
    }

    bool isZero() const { return digits.empty(); }

    // Keeps `count` significant digits, rounding half up.
    void roundToSignificant(int count)
    {
        if (count >= int(digits.size()))
            return;
        // The value lies below the rounding place by more than one digit, so it rounds to zero.
        if (count < 0) {
            digits.clear();
            return;
        }
        // Only the first cut digit decides, so "1249" cut to two digits gives "12" and "125" gives
        // "13": half up, not to even.
        const bool up = digits[size_t(count)] >= '5';
        digits.resize(size_t(count));
        if (up) {
            int i = count - 1;
            while (i >= 0 && digits[size_t(i)] == '9') {
                digits[size_t(i)] = '0';
                --i;
            }
            if (i >= 0) {
                ++digits[size_t(i)];
            } else {
                // Reached when all kept digits were 9s or none were kept. "995" cut to two becomes
                // "1" with the exponent raised by one. Count 0 on "5" (0.005 to two decimals,
                // exponent -2) becomes "1" with exponent -1, which is 0.01.
                digits.insert(digits.begin(), '1');
                ++exponent;
            }
        }
        trimZeros();
    }

    // Keeps `decimals` digits after the decimal point, rounding half up.
    void roundToDecimals(int decimals) { roundToSignificant(exponent + decimals); }

    // The digit at the place of 10^power.
    char digitAt(int power) const
    {
        // Places outside the stored digits read as '0'. With digits "12345" and exponent 4
        // (1234.5), power 0 gives '4', power -1 gives '5' and power -2 gives '0'.
        const int index = exponent - 1 - power;
        return index >= 0 && index < int(digits.size()) ? digits[size_t(index)] : '0';
    }

private:
    // Keeps the no-trailing-zeros rule that isZero and the digit-count checks rely on.
    void trimZeros()
    {
        while (!digits.empty() && digits.back() == '0')
            digits.pop_back();
    }
};

// Writes NaN and the infinities as fixed upper-case words instead of digits.
QString nonFinite(double value)
{
    if (std::isnan(value))
        return u"NAN"_s;
    return value < 0 ? u"-INF"_s : u"INF"_s;
}

// Two decimals; the integer part grouped with `group` when it is not null,
// and "0" before the separator only when `leadingZero` is set.
QString formatTwoDecimals(double value, QChar decimal, QChar group, bool leadingZero)
{
    if (!std::isfinite(value))
        return nonFinite(value);
    DecimalDigits d(value);
    // The place 10^-2 is significant digit exponent + 2. For 12.375 (exponent 2), four digits are
    // kept: "1237" plus the cut '5' rounds up to "1238", which is 12.38. For 0.999, "99" carries
    // to "1" with exponent 1, which prints as 1.00.
    d.roundToDecimals(2);
    QString text;
    // A value that rounds to zero prints without a minus, so -0.001 gives 0.00 rather than -0.00.
    if (d.negative && !d.isZero())
        text += QLatin1Char('-');
    // Walks the integer places from the highest down and adds the group mark after each nonzero
    // multiple-of-three place. With ',' and '.', 1234567.891 gives "1,234,567.89".
    if (d.exponent > 0) {
        for (int power = d.exponent - 1; power >= 0; --power) {
            text += QLatin1Char(d.digitAt(power));
            if (!group.isNull() && power > 0 && power % 3 == 0)
                text += group;
        }
    } else if (leadingZero) {
        // Below one there are no integer digits: the grouped format prints "0", while the plain
        // one starts at the separator, as in ".50".
        text += QLatin1Char('0');
    }
    text += decimal;
    text += QLatin1Char(d.digitAt(-1));
    text += QLatin1Char(d.digitAt(-2));
    return text;
}

// Whole units of 1/10000 from a decimal number; halves go to the even unit.
std::optional<qint64> toUnits(const DecimalText &number)
{
    // Moves the decimal point four places right and keeps the whole part. Mantissa "123456" with
    // exponent -5 (1.23456) gives shift -1, keep 5, units 12345 and cut digit '6', so 12346. A cut
    // '5' followed only by zeros rounds to even: 0.00025 gives 2 units and 0.00035 gives 4.
    constexpr int UnitDecimals = 4;
    const std::string &m = number.mantissa;
    if (m.empty())
        return 0;
    const long long shift = number.exponent + UnitDecimals;
    // More than 19 digits after scaling up cannot be accumulated in 64 bits, so this refuses
    // before any multiplication.
    if (shift > 0 && qint64(m.size()) + shift > 19)
        return std::nullopt;
    // Digits that stay (whole units) and the first digit cut off.
    const long long keep = qint64(m.size()) + std::min(shift, 0LL);
    if (keep > 19)
        return std::nullopt;
    std::uint64_t units = 0;
    for (long long i = 0; i < keep; ++i)
        units = units * 10 + std::uint64_t(m[size_t(i)] - '0');
    for (long long i = 0; i < shift; ++i)
        units *= 10;
    // A negative keep means even the first digit lies past the cut place, so the result is 0 units
    // with no rounding.
    if (keep >= 0 && keep < qint64(m.size())) {
        const char first = m[size_t(keep)];
        const bool beyondHalf = first > '5'
            || (first == '5' && m.find_first_not_of('0', size_t(keep) + 1) != std::string::npos);
        if (beyondHalf || (first == '5' && units % 2 == 1))
            ++units;
    }
    // A 19-digit total can still exceed qint64; such values are refused rather than converted.
    if (units > std::uint64_t(std::numeric_limits<qint64>::max()))
        return std::nullopt;
    return number.negative ? -qint64(units) : qint64(units);
}

// A sum of products kept exactly in 64 bits; should it ever overflow, it goes
// on in floating point instead of wrapping around.
class UnitSum
{
public:
    // The product and the new sum are checked in double against 9.0e18, just under the qint64
    // limit of about 9.22e18. This keeps the exact integer operations below from overflowing
    // despite the double's rounding at that size.
    void add(qint64 units, qint64 factor)
    {
        const double product = double(units) * double(factor);
        if (!m_overflow && std::fabs(product) < 9.0e18 && std::fabs(double(m_exact) + product) < 9.0e18) {
            m_exact += units * factor;
            return;
        }
        // Once overflowed, the sum stays in floating point for every later add, starting from the
        // exact total so far.
        if (!m_overflow) {
            m_overflow = true;
            m_approx = double(m_exact);
        }
        m_approx += product;
    }
    double value() const { return m_overflow ? m_approx : double(m_exact); }

private:
    qint64 m_exact = 0;
    bool m_overflow = false;
    double m_approx = 0;
};

} // namespace

// Same filter as digitsOf, but keeps the result as a QString.
QString DigitsOnly(const QString &text)
{
    QString digits;
    digits.reserve(text.size());
    for (QChar c : text)
        if (isDigit(c))
            digits += c;
    return digits;
}

// Counts the digits at the end of the trimmed text to choose a reading. "1.234,56" ends in two, so
// the mark before them splits integer "1234" from fraction "56", giving 1234.56. "1,234,567" ends
// in three, so every non-digit is taken as grouping, giving 1234567. Signs are dropped like other
// non-digits, and a text with no digits gives 0.0.
double ParseAmount(const QString &text)
{
    const QStringView s = trimBlanks(text);
    qsizetype trailing = 0;
    while (trailing < s.size() && isDigit(s[s.size() - 1 - trailing]))
        ++trailing;

    std::optional<double> value;
    if (trailing > 2) {
        // Three digits at the end: the marks in between only group thousands.
        value = readDouble(digitsOf(s));
    } else {
        // The character before the last one or two digits is the decimal mark.
        const qsizetype mark = s.size() - trailing - 1;
        const std::string integer = mark > 0 ? digitsOf(s.left(mark)) : std::string();
        const std::string fraction = digitsOf(s.right(trailing));
        // A trailing mark with no digits after it reads as a whole number, so "12," gives 12.
        if (!integer.empty())
            value = readDouble(integer + '.' + (fraction.empty() ? std::string("0") : fraction));
        else if (!fraction.empty())
            value = readDouble(fraction);
    }
    return value.value_or(0.0);
}

// Cuts by position only, without checking for digits: characters 6-7 become the day, 4-5 the month
// and 0-3 the year.
QString CompactDateToDmy(const QString &text)
{
    if (text.size() != 8)
        return text;
    return text.mid(6, 2) + QLatin1Char('/') + text.mid(4, 2) + QLatin1Char('/') + text.left(4);
}

// Maps every non-digit, including signs and exponent letters, one for one to the decimal
// separator, so the length is unchanged.
QString LocalizeDecimalText(const QString &text, const RegionalSettings &regional)
{
    QString result = text;
    for (QChar &c : result)
        if (!isDigit(c))
            c = regional.decimalSeparator;
    return result;
}

// Accepts the grammar of readDecimalText only; a grouping mark makes it return nullopt.
std::optional<double> parseLocaleNumber(const QString &text, const RegionalSettings &regional)
{
    const auto number = readDecimalText(text, regional.decimalSeparator);
    if (!number)
        return std::nullopt;
    // Zero never reaches from_chars, and its sign is kept, so "-0" gives -0.0.
    if (number->mantissa.empty())
        return number->negative ? -0.0 : 0.0;
    // Rebuilds the number as a C-style text such as "50e-3", so from_chars rounds the whole value
    // once, whatever the locale's separator.
    const auto value = readDouble(number->mantissa + 'e' + std::to_string(number->exponent));
    if (!value)
        return std::nullopt;
    return number->negative ? -*value : *value;
}

// Same grammar as parseLocaleNumber, but rounded exactly in decimal by toUnits instead of through
// a double.
std::optional<qint64> parseCurrencyUnits(const QString &text, const RegionalSettings &regional)
{
    const auto number = readDecimalText(text, regional.decimalSeparator);
    if (!number)
        return std::nullopt;
    return toUnits(*number);
}

DateValue SetDatePart(QChar part, int value, DateValue date)
{
    // A nonpositive value or an unknown letter returns before the date is checked; the letter is
    // case-insensitive.
    if (value <= 0)
        return date;
    const char16_t letter = part.toUpper().unicode();
    if (letter != u'D' && letter != u'M' && letter != u'Y')
        return date;
    const QDate current = toDate(date);
    if (!current.isValid())
        throw Error(u"Invalid argument to date encode"_s);
    // Replaces exactly one field, so a day the month lacks, such as 31 with month 2, makes an
    // invalid QDate and throws.
    int year = current.year(), month = current.month(), day = current.day();
    (letter == u'D' ? day : letter == u'M' ? month : year) = value;
    const QDate result(year, month, day);
    // Years above 9999 are refused too, although QDate itself accepts them.
    if (!result.isValid() || year > 9999)
        throw Error(u"Invalid argument to date encode"_s);
    return toDateValue(result);
}

QDate systemToday()
{
    return QDate::currentDate();
}

// Days are counted from reference, which is the first entry's date moved to day 1 of its month,
// with that day weighted 1. Entries of 100 units on day 10 and 300 units on day 20 give weighted
// 100×10 + 300×20 = 7000 and total 400, so the result is reference - 1 + 17.5.
DateValue ComputeAverageDue(const QStringList &entries, const RegionalSettings &regional,
                            const TodayFunction &today)
{
    UnitSum weighted, total;
    DateValue reference = 0;
    bool first = true;
    for (const QString &entry : entries) {
        const qsizetype equals = entry.indexOf(QLatin1Char('='));
        const QString dateText = equals < 0 ? QString() : entry.left(equals);
        // Entries without '=' or with nothing before it are skipped entirely.
        if (dateText.isEmpty())
            continue;
        const std::optional<QDate> parsed = parseShortDate(dateText, regional);
        // A date that does not parse counts as today().
        const DateValue due = toDateValue(parsed ? *parsed : today());
        // A date value of 0 is skipped like a missing one.
        if (due == 0)
            continue;
        // An unreadable or out-of-range amount counts as 0, but the entry still sets the reference
        // when it comes first.
        const qint64 amount = parseCurrencyUnits(entry.mid(equals + 1), regional).value_or(0);
        if (first) {
            reference = SetDatePart(QLatin1Char('D'), 1, due);
            first = false;
        }
        weighted.add(amount, qint64(due - reference) + 1);
        total.add(amount, 1);
    }
    // A total of zero or below, including the no-entries case, gives the zero date instead of a
    // division.
    if (total.value() <= 0)
        return 0;
    // The -1 undoes the +1 weight offset, so amounts all due on the reference day average to
    // exactly reference.
    return reference - 1 + weighted.value() / total.value();
}

QString formatAmountGrouped(double value, const RegionalSettings &regional)
{
    return formatTwoDecimals(value, regional.decimalSeparator, regional.thousandSeparator, true);
}

QString formatAmountPlain(double value, const RegionalSettings &regional)
{
    return formatTwoDecimals(value, regional.decimalSeparator, QChar(), false);
}

QString formatGeneralDecimal(double value, const RegionalSettings &regional)
{
    constexpr int Precision = 15;
    if (!std::isfinite(value))
        return nonFinite(value);
    DecimalDigits d(value);
    d.roundToSignificant(Precision);
    if (d.isZero())
        return u"0"_s;
    QString text;
    if (d.negative)
        text += QLatin1Char('-');
    const QString digits = QString::fromLatin1(d.digits.data(), qsizetype(d.digits.size()));
    // Scientific form is used only above 15 integer digits or below 0.00001 (exponent under -4):
    // 0.000001 prints "1E-6" and 1e20 (exponent 21) prints "1E20".
    if (d.exponent > Precision || d.exponent < -4) {
        text += digits.at(0);
        if (digits.size() > 1)
            text += regional.decimalSeparator + digits.mid(1);
        text += QLatin1Char('E') + QString::number(d.exponent - 1);
    } else if (d.exponent <= 0) {
        text += QLatin1Char('0') + regional.decimalSeparator + QString(-d.exponent, QLatin1Char('0')) + digits;
    } else {
        text += digits.left(d.exponent);
        // Fewer digits than integer places are padded with zeros: 1200, stored as "12" with
        // exponent 4, prints "1200".
        if (digits.size() < d.exponent)
            text += QString(d.exponent - digits.size(), QLatin1Char('0'));
        else if (digits.size() > d.exponent)
            text += regional.decimalSeparator + digits.mid(d.exponent);
    }
    return text;
}

} // namespace medrova::documents
