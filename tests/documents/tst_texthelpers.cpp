// The number, date and text helpers, driven by tables of cases.
#include "documents/DateValue.h"
#include "documents/TextHelpers.h"
#include "platform/Error.h"
#include "platform/RegionalSettings.h"

#include <QtTest>
#include <cmath>
#include <limits>

using namespace medrova::platform;
using namespace medrova::documents;
using namespace Qt::Literals::StringLiterals;

// Registering both optional types lets QtTest use them as column types, which QTest::addColumn and
// QFETCH require.
Q_DECLARE_METATYPE(std::optional<double>)
Q_DECLARE_METATYPE(std::optional<qint64>)

namespace {

// Any name other than "point" selects the Turkish settings, so a misspelled locale in a row
// quietly runs as Turkish.
RegionalSettings regionalByName(const QString &name)
{
    return name == QLatin1String("point") ? RegionalSettings::pointDecimal() : RegionalSettings::turkish();
}

// Gives the day's serial value at midnight. For example, day(2008, 3, 15) is 39522, as dateValues
// checks.
DateValue day(int y, int m, int d)
{
    return toDateValue(QDate(y, m, d));
}

} // namespace

// QtTest runs each slot as a test. A slot ending in _data fills a table, and the slot of the same
// name without the suffix then runs once per row.
class TestTextHelpers : public QObject
{
    Q_OBJECT

private slots:
    void parseAmount_data();
    void parseAmount();
    void digitsOnly();
    void compactDateToDmy_data();
    void compactDateToDmy();
    void localizeDecimalText_data();
    void localizeDecimalText();
    void parseLocaleNumber_data();
    void parseLocaleNumber();
    void parseCurrencyUnits_data();
    void parseCurrencyUnits();
    void dateValues();
    void parseShortDate_data();
    void parseShortDate();
    void setDatePart_data();
    void setDatePart();
    void setDatePartRejectsInvalidDates();
    void computeAverageDue_data();
    void computeAverageDue();
    void computeAverageDueCountsBeyond32767Entries();
    void computeAverageDueSurvivesHugeAmounts();
    void formatGeneralDecimal_data();
    void formatGeneralDecimal();
    void formatAmountGrouped_data();
    void formatAmountGrouped();
    void formatAmountPlain_data();
    void formatAmountPlain();
};

// These rows pin how ParseAmount picks the decimal mark. In "1.234,56" and "1,234.56" the last
// mark is followed by two digits, so it is the decimal point and both give 1234.56. When three
// digits follow it, as in "1.234" and "12,345", it is read as grouping and the result is whole.
void TestTextHelpers::parseAmount_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("expected");
    QTest::newRow("comma decimal, point grouping") << u"1.234,56"_s << 1234.56;
    QTest::newRow("point decimal, comma grouping") << u"1,234.56"_s << 1234.56;
    QTest::newRow("one decimal") << u"12,5"_s << 12.5;
    QTest::newRow("whole") << u"12"_s << 12.0;
    QTest::newRow("single digit") << u"7"_s << 7.0;
    QTest::newRow("three trailing digits group") << u"1.234"_s << 1234.0;
    QTest::newRow("three trailing digits after comma") << u"12,345"_s << 12345.0;
    QTest::newRow("no integer digits") << u",5"_s << 5.0;
    // The minus sign is not kept, so ParseAmount never yields a negative value in these rows.
    QTest::newRow("sign dropped") << u"-3,50"_s << 3.5;
    // Trailing letters make the comma count as grouping here: "7,25 TL" gives 725, not 7.25.
    QTest::newRow("ends in letters") << u"7,25 TL"_s << 725.0;
    QTest::newRow("empty") << u""_s << 0.0;
    QTest::newRow("letters only") << u"abc"_s << 0.0;
    QTest::newRow("blanks and controls trimmed") << u" \t1.234,56\r\n"_s << 1234.56;
    QTest::newRow("trailing mark") << u"12."_s << 12.0;
    QTest::newRow("long grouping") << u"1.234.567,8"_s << 1234567.8;
    // Four hundred nines overflow a double, and the expected result is 0, not infinity.
    QTest::newRow("out of range") << QString(400, QLatin1Char('9')) << 0.0;
    QTest::newRow("large but in range") << u"1"_s + QString(300, QLatin1Char('0')) << 1e300;
    // Because the non-breaking space stays at the end, the row behaves like the trailing-letters
    // row and yields 125.
    QTest::newRow("non-breaking space is not trimmed") << u"12,5\u00a0"_s << 125.0;
    // Non-ASCII digits are skipped, so only the "5" after the comma is read, giving 5.
    QTest::newRow("other digits do not count") << u"\u0661\u0662,5"_s << 5.0;
}

void TestTextHelpers::parseAmount()
{
    QFETCH(QString, text);
    QFETCH(double, expected);
    QCOMPARE(ParseAmount(text), expected);
}

void TestTextHelpers::digitsOnly()
{
    QCOMPARE(DigitsOnly(QStringLiteral("a1-b2,c3 ")), QStringLiteral("123"));
    QCOMPARE(DigitsOnly(QString()), QString());
    // Only ASCII 0 to 9 survive. Other-script digits and superscripts are dropped, leaving "9".
    QCOMPARE(DigitsOnly(QString::fromUtf8("\u0661\u00b2x9")), QStringLiteral("9"));
}

// CompactDateToDmy reorders only text of exactly eight characters. The first four become the year,
// the next two the month and the last two the day, so "20080315" becomes "15/03/2008". Any other
// length comes back unchanged.
void TestTextHelpers::compactDateToDmy_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("eight digits") << u"20080315"_s << u"15/03/2008"_s;
    QTest::newRow("seven") << u"2008031"_s << u"2008031"_s;
    QTest::newRow("nine") << u"200803151"_s << u"200803151"_s;
    // No digit check is made: "abcdefgh" is rearranged like a date.
    QTest::newRow("letters rearranged too") << u"abcdefgh"_s << u"gh/ef/abcd"_s;
    QTest::newRow("already converted") << u"15/03/2008"_s << u"15/03/2008"_s;
    QTest::newRow("empty") << u""_s << u""_s;
}

void TestTextHelpers::compactDateToDmy()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(CompactDateToDmy(text), expected);
}

// Under Turkish settings, the point, the minus sign and a blank each become the comma. "1,234.56"
// therefore ends up with two commas.
void TestTextHelpers::localizeDecimalText_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("point to comma") << u"turkish"_s << u"1234.56"_s << u"1234,56"_s;
    QTest::newRow("comma stays") << u"turkish"_s << u"1234,56"_s << u"1234,56"_s;
    QTest::newRow("two marks") << u"turkish"_s << u"1,234.56"_s << u"1,234,56"_s;
    QTest::newRow("sign becomes mark") << u"turkish"_s << u"-5"_s << u",5"_s;
    QTest::newRow("blank becomes mark") << u"turkish"_s << u"1 5"_s << u"1,5"_s;
    QTest::newRow("point locale") << u"point"_s << u"1234,56"_s << u"1234.56"_s;
    QTest::newRow("empty") << u"turkish"_s << u""_s << u""_s;
}

void TestTextHelpers::localizeDecimalText()
{
    QFETCH(QString, locale);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(LocalizeDecimalText(text, regionalByName(locale)), expected);
}

// parseLocaleNumber accepts only the locale's own decimal mark, and at most one of it. Grouping is
// not allowed. An optional sign, surrounding blanks and an E exponent are allowed. A value that
// overflows, such as 1E400, gives an empty result.
void TestTextHelpers::parseLocaleNumber_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<double>>("expected");
    // A typed empty optional is needed here. QTest checks each row's value against the column
    // type, so a bare nullopt would not match.
    const std::optional<double> none;
    QTest::newRow("comma decimal") << u"turkish"_s << u"1234,56"_s << std::optional<double>(1234.56);
    QTest::newRow("point rejected under comma") << u"turkish"_s << u"1234.56"_s << none;
    QTest::newRow("point decimal") << u"point"_s << u"1234.56"_s << std::optional<double>(1234.56);
    QTest::newRow("two marks") << u"turkish"_s << u"1,234,56"_s << none;
    QTest::newRow("leading mark") << u"turkish"_s << u",5"_s << std::optional<double>(0.5);
    QTest::newRow("trailing mark") << u"turkish"_s << u"5,"_s << std::optional<double>(5.0);
    QTest::newRow("mark alone") << u"turkish"_s << u","_s << none;
    QTest::newRow("empty") << u"turkish"_s << u""_s << none;
    QTest::newRow("sign and blanks") << u"turkish"_s << u" -2,5 "_s << std::optional<double>(-2.5);
    QTest::newRow("exponent") << u"turkish"_s << u"1E-6"_s << std::optional<double>(1e-6);
    QTest::newRow("exponent with fraction") << u"turkish"_s << u"1,5E20"_s << std::optional<double>(1.5e20);
    QTest::newRow("bare exponent") << u"turkish"_s << u"1E"_s << none;
    QTest::newRow("grouping not allowed") << u"turkish"_s << u"1.234,5"_s << none;
    QTest::newRow("out of range") << u"turkish"_s << u"1E400"_s << none;
}

void TestTextHelpers::parseLocaleNumber()
{
    QFETCH(QString, locale);
    QFETCH(QString, text);
    QFETCH(std::optional<double>, expected);
    QCOMPARE(medrova::documents::parseLocaleNumber(text, regionalByName(locale)), expected);
}

// The result is in ten-thousandths, so "100" gives 1000000 and "1,2345" gives 12345. A tie at the
// fifth decimal rounds to even: 0.5 units goes to 0 and 1.5 units goes to 2.
void TestTextHelpers::parseCurrencyUnits_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<qint64>>("expected");
    const std::optional<qint64> none;
    QTest::newRow("whole") << u"100"_s << std::optional<qint64>(1000000);
    QTest::newRow("four decimals") << u"1,2345"_s << std::optional<qint64>(12345);
    QTest::newRow("half to even, down") << u"0,00005"_s << std::optional<qint64>(0);
    QTest::newRow("half to even, up") << u"0,00015"_s << std::optional<qint64>(2);
    QTest::newRow("beyond half") << u"0,000051"_s << std::optional<qint64>(1);
    QTest::newRow("negative") << u"-1,5"_s << std::optional<qint64>(-15000);
    QTest::newRow("tiny exponent") << u"1E-6"_s << std::optional<qint64>(0);
    // 922337203685477.5807 is exactly the largest qint64 in ten-thousandths. One unit more must
    // fail instead of wrapping.
    QTest::newRow("largest") << u"922337203685477,5807"_s << std::optional<qint64>(9223372036854775807LL);
    QTest::newRow("too large") << u"922337203685477,5808"_s << none;
    QTest::newRow("too many digits") << u"1E20"_s << none;
    QTest::newRow("long fraction") << u"1,00000000000000000000000000001"_s << std::optional<qint64>(10000);
    // Under Turkish settings the point is not a decimal mark, so "1.5" is unreadable.
    QTest::newRow("unreadable") << u"1.5"_s << none;
}

void TestTextHelpers::parseCurrencyUnits()
{
    QFETCH(QString, text);
    QFETCH(std::optional<qint64>, expected);
    QCOMPARE(medrova::documents::parseCurrencyUnits(text, RegionalSettings::turkish()), expected);
}

// A date value counts days from 30 December 1899, and the fraction is the time of day. toDate
// floors the value, so -0.5 falls on 29 December and 39522.75 stays on 15 March. NaN or a value
// past the date range gives an invalid QDate, and formatShortDate then returns an empty string.
void TestTextHelpers::dateValues()
{
    QCOMPARE(dateZero(), QDate(1899, 12, 30));
    QCOMPARE(toDateValue(QDate(2008, 3, 15)), 39522.0);
    QCOMPARE(toDateValue(QDate()), 0.0);
    QCOMPARE(toDate(39522.75), QDate(2008, 3, 15));
    QCOMPARE(toDate(-0.5), QDate(1899, 12, 29));
    QVERIFY(!toDate(std::numeric_limits<double>::quiet_NaN()).isValid());
    QVERIFY(!toDate(1e300).isValid());
    QCOMPARE(formatShortDate(0, RegionalSettings::turkish()), QStringLiteral("30.12.1899"));
    QCOMPARE(formatShortDate(39522.5, RegionalSettings::pointDecimal()), QStringLiteral("15/03/2008"));
    QCOMPARE(formatShortDate(1e300, RegionalSettings::turkish()), QString());
}

// Each locale accepts only its own separator: dots for Turkish, slashes for point. A two-digit
// year such as "08" is read as 2008. Dates that do not exist, such as 31 February, and texts with
// only two parts are rejected.
void TestTextHelpers::parseShortDate_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("expected");
    QTest::newRow("turkish") << u"turkish"_s << u"15.03.2008"_s << QDate(2008, 3, 15);
    QTest::newRow("single digits") << u"turkish"_s << u"1.3.2008"_s << QDate(2008, 3, 1);
    QTest::newRow("blanks") << u"turkish"_s << u" 15.03.2008 "_s << QDate(2008, 3, 15);
    QTest::newRow("two-digit year") << u"turkish"_s << u"15.03.08"_s << QDate(2008, 3, 15);
    QTest::newRow("point locale") << u"point"_s << u"15/03/2008"_s << QDate(2008, 3, 15);
    QTest::newRow("wrong separator") << u"turkish"_s << u"15/03/2008"_s << QDate();
    QTest::newRow("no such day") << u"turkish"_s << u"31.02.2008"_s << QDate();
    QTest::newRow("letters") << u"turkish"_s << u"ab.cd.efgh"_s << QDate();
    QTest::newRow("two parts") << u"turkish"_s << u"15.03"_s << QDate();
    QTest::newRow("empty") << u"turkish"_s << u""_s << QDate();
}

void TestTextHelpers::parseShortDate()
{
    QFETCH(QString, locale);
    QFETCH(QString, text);
    QFETCH(QDate, expected);
    const auto parsed = medrova::documents::parseShortDate(text, regionalByName(locale));
    // value_or turns an empty result into an invalid QDate, so the failing rows can compare
    // against QDate().
    QCOMPARE(parsed.value_or(QDate()), expected);
}

void TestTextHelpers::setDatePart_data()
{
    QTest::addColumn<QChar>("part");
    QTest::addColumn<int>("value");
    QTest::addColumn<double>("date");
    QTest::addColumn<double>("expected");
    // The half day added here makes rows show whether the time of day survives. A replaced part
    // drops it, as in day(2008, 3, 1). An ignored call returns the input with the .5 still there.
    const double date = day(2008, 3, 23) + 0.5;
    QTest::newRow("day") << QChar(u'D') << 1 << date << day(2008, 3, 1);
    QTest::newRow("lower-case day") << QChar(u'd') << 1 << date << day(2008, 3, 1);
    QTest::newRow("month") << QChar(u'M') << 2 << date << day(2008, 2, 23);
    QTest::newRow("year") << QChar(u'Y') << 2010 << date << day(2010, 3, 23);
    // An unknown letter, a zero value or a negative value leaves the date unchanged instead of
    // raising an error.
    QTest::newRow("other letter") << QChar(u'X') << 1 << date << date;
    QTest::newRow("zero value") << QChar(u'D') << 0 << date << date;
    QTest::newRow("negative value") << QChar(u'M') << -3 << date << date;
}

void TestTextHelpers::setDatePart()
{
    QFETCH(QChar, part);
    QFETCH(int, value);
    QFETCH(double, date);
    QFETCH(double, expected);
    QCOMPARE(SetDatePart(part, value, date), expected);
}

// These calls throw Error: 31 April does not exist, month 13 and year 10000 are out of range, and
// 1e300 is not a date at all.
void TestTextHelpers::setDatePartRejectsInvalidDates()
{
    QVERIFY_THROWS_EXCEPTION(Error, SetDatePart(QLatin1Char('D'), 31, day(2008, 4, 10)));
    QVERIFY_THROWS_EXCEPTION(Error, SetDatePart(QLatin1Char('M'), 13, day(2008, 4, 10)));
    QVERIFY_THROWS_EXCEPTION(Error, SetDatePart(QLatin1Char('Y'), 10000, day(2008, 4, 10)));
    QVERIFY_THROWS_EXCEPTION(Error, SetDatePart(QLatin1Char('D'), 1, 1e300));
}

// Each entry is "date=amount", and the result is the amount-weighted mean of the dates. The
// offsets are taken from the first counted entry. For example, 100 on 1 March (offset 0) and 300
// on 31 March (offset 30) give 9000 / 400 = 22.5, which is 23 March plus half a day. If the total
// is zero or below, or nothing counts, the result is 0.
void TestTextHelpers::computeAverageDue_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<double>("expected");
    // The named double keeps the value typed as double. A bare 0 literal would be an int and fail
    // QTest's column type check.
    const double zero = 0;
    QTest::newRow("weighted mean") << u"turkish"_s << QStringList{u"01.03.2008=100"_s, u"31.03.2008=300"_s}
                                   << day(2008, 3, 23) + 0.5;
    QTest::newRow("point locale") << u"point"_s << QStringList{u"01/03/2008=100.5"_s, u"31/03/2008=100.5"_s}
                                  << day(2008, 3, 16);
    QTest::newRow("same date adds up") << u"turkish"_s << QStringList{u"10.03.2008=100"_s, u"10.03.2008=50"_s}
                                       << day(2008, 3, 10);
    QTest::newRow("repeated entry counts twice")
        << u"turkish"_s << QStringList{u"01.03.2008=100"_s, u"31.03.2008=100"_s, u"31.03.2008=100"_s} << day(2008, 3, 21);
    QTest::newRow("empty date does not count")
        << u"turkish"_s << QStringList{u"=1000"_s, u"01.03.2008=100"_s, u"31.03.2008=300"_s} << day(2008, 3, 23) + 0.5;
    // Both dates are unreadable (there is no 31 February), so both count as the injected today, 10
    // June 2009.
    QTest::newRow("unreadable date counts today") << u"turkish"_s << QStringList{u"31.02.2008=100"_s, u"xx=100"_s}
                                                  << day(2009, 6, 10);
    // The date 30.12.1899 has value 0 and is skipped, so only 5 March remains.
    QTest::newRow("zero date skipped") << u"turkish"_s << QStringList{u"30.12.1899=500"_s, u"05.03.2008=10"_s}
                                       << day(2008, 3, 5);
    // Offsets can be negative. 15 April is the reference, 15 March sits at -31, and the mean of
    // -15.5 lands at noon on 30 March.
    QTest::newRow("reference from first counted entry")
        << u"turkish"_s << QStringList{u"15.04.2008=100"_s, u"15.03.2008=100"_s} << day(2008, 3, 30) + 0.5;
    QTest::newRow("unreadable amount is 0") << u"turkish"_s << QStringList{u"01.03.2008=abc"_s, u"31.03.2008=1"_s}
                                            << day(2008, 3, 31);
    QTest::newRow("no entries") << u"turkish"_s << QStringList{} << zero;
    QTest::newRow("all zero") << u"turkish"_s << QStringList{u"01.03.2008=0"_s, u"31.03.2008=0,00"_s} << zero;
    QTest::newRow("negative total") << u"turkish"_s << QStringList{u"01.03.2008=-5"_s} << zero;
    QTest::newRow("entry without equals") << u"turkish"_s << QStringList{u"01.03.2008"_s} << zero;
    // Amounts use parseLocaleNumber rules, so "1.000" reads as 0 and adds no weight. Only 3 March
    // carries any weight.
    QTest::newRow("grouped amount is unreadable") << u"turkish"_s << QStringList{u"01.03.2008=1.000"_s, u"03.03.2008=1"_s}
                                                  << day(2008, 3, 3);
}

void TestTextHelpers::computeAverageDue()
{
    QFETCH(QString, locale);
    QFETCH(QStringList, entries);
    QFETCH(double, expected);
    // A fixed today makes the "unreadable date counts today" row give the same result on every
    // run.
    const auto today = [] { return QDate(2009, 6, 10); };
    QCOMPARE(ComputeAverageDue(entries, regionalByName(locale), today), expected);
}

// 80000 entries is more than 32767, the largest signed 16-bit value. Offsets 0 and 30 with equal
// weight give 15, which is 16 March.
void TestTextHelpers::computeAverageDueCountsBeyond32767Entries()
{
    // 40000 entries early in the month and 40000 late: all of them count,
    // so the mean stays in the middle.
    QStringList entries;
    for (int i = 0; i < 40000; ++i)
        entries << QStringLiteral("01.03.2008=1");
    for (int i = 0; i < 40000; ++i)
        entries << QStringLiteral("31.03.2008=1");
    QCOMPARE(ComputeAverageDue(entries, RegionalSettings::turkish()), day(2008, 3, 16));
}

// The two weights are 9e14 each on dates over 8000 years apart. The weighted sum must stay finite,
// and the midpoint lands on 31 December 5949.
void TestTextHelpers::computeAverageDueSurvivesHugeAmounts()
{
    const QStringList entries{QStringLiteral("01.01.1900=900000000000000"),
                              QStringLiteral("31.12.9999=900000000000000")};
    const double mean = ComputeAverageDue(entries, RegionalSettings::turkish());
    QVERIFY(std::isfinite(mean));
    QCOMPARE(toDate(mean), QDate(5949, 12, 31));
}

// The value is shown with up to 15 significant digits, so 0.1 + 0.2 prints as 0,3 and 2/3 rounds
// up to ...667. Values from 0.00001 up to 15 integer digits are written plainly. Anything smaller,
// or with 16 integer digits, switches to E notation with the locale's mark, such as 1,5E-6 or
// 1E15.
void TestTextHelpers::formatGeneralDecimal_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("zero") << u"turkish"_s << 0.0 << u"0"_s;
    QTest::newRow("whole") << u"turkish"_s << 12.0 << u"12"_s;
    QTest::newRow("decimal comma") << u"turkish"_s << 1234.56 << u"1234,56"_s;
    QTest::newRow("decimal point") << u"point"_s << 1234.56 << u"1234.56"_s;
    QTest::newRow("below one") << u"turkish"_s << 0.5 << u"0,5"_s;
    QTest::newRow("float noise rounded away") << u"turkish"_s << 0.1 + 0.2 << u"0,3"_s;
    QTest::newRow("fifteen digits") << u"turkish"_s << 1.0 / 3 << u"0,333333333333333"_s;
    QTest::newRow("rounded up at fifteen") << u"turkish"_s << 2.0 / 3 << u"0,666666666666667"_s;
    QTest::newRow("negative") << u"turkish"_s << -2.5 << u"-2,5"_s;
    QTest::newRow("smallest fixed") << u"turkish"_s << 0.00001 << u"0,00001"_s;
    QTest::newRow("fixed with many zeros") << u"turkish"_s << 0.000012345 << u"0,000012345"_s;
    QTest::newRow("tiny") << u"turkish"_s << 1e-6 << u"1E-6"_s;
    QTest::newRow("tiny with fraction") << u"turkish"_s << 1.5e-6 << u"1,5E-6"_s;
    QTest::newRow("tiny point locale") << u"point"_s << 1.5e-6 << u"1.5E-6"_s;
    QTest::newRow("fifteen integer digits") << u"turkish"_s << 123456789012345.0 << u"123456789012345"_s;
    QTest::newRow("sixteen integer digits") << u"turkish"_s << 1e15 << u"1E15"_s;
    QTest::newRow("sixteen digits rounded") << u"turkish"_s << 1234567890123456.0 << u"1,23456789012346E15"_s;
    // At 15 significant digits this value rounds to 1000000000000000. That has 16 integer digits,
    // so the result takes the E form.
    QTest::newRow("rounding carries into new digit") << u"turkish"_s << 999999999999999.9 << u"1E15"_s;
    QTest::newRow("huge") << u"turkish"_s << 1e20 << u"1E20"_s;
    QTest::newRow("largest double") << u"turkish"_s << std::numeric_limits<double>::max() << u"1,79769313486232E308"_s;
    QTest::newRow("infinity") << u"turkish"_s << std::numeric_limits<double>::infinity() << u"INF"_s;
    QTest::newRow("not a number") << u"turkish"_s << std::numeric_limits<double>::quiet_NaN() << u"NAN"_s;
}

void TestTextHelpers::formatGeneralDecimal()
{
    QFETCH(QString, locale);
    QFETCH(double, value);
    QFETCH(QString, expected);
    QCOMPARE(medrova::documents::formatGeneralDecimal(value, regionalByName(locale)), expected);
}

// The result always has two decimals and thousands groups in the locale's marks. Halves round up,
// so 0.125 gives 0,13. A negative value that rounds to zero loses its sign.
void TestTextHelpers::formatAmountGrouped_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("grouped") << u"turkish"_s << 1264.75 << u"1.264,75"_s;
    QTest::newRow("millions") << u"turkish"_s << 1234567.891 << u"1.234.567,89"_s;
    QTest::newRow("below one") << u"turkish"_s << 0.5 << u"0,50"_s;
    QTest::newRow("zero") << u"turkish"_s << 0.0 << u"0,00"_s;
    QTest::newRow("negative") << u"turkish"_s << -1234.5 << u"-1.234,50"_s;
    QTest::newRow("half up") << u"turkish"_s << 0.125 << u"0,13"_s;
    QTest::newRow("carry into a new group") << u"turkish"_s << 999.999 << u"1.000,00"_s;
    QTest::newRow("point locale") << u"point"_s << 1234.5 << u"1,234.50"_s;
    QTest::newRow("three digits, no group") << u"turkish"_s << 999.0 << u"999,00"_s;
    QTest::newRow("negative rounding to zero") << u"turkish"_s << -0.001 << u"0,00"_s;
}

void TestTextHelpers::formatAmountGrouped()
{
    QFETCH(QString, locale);
    QFETCH(double, value);
    QFETCH(QString, expected);
    QCOMPARE(medrova::documents::formatAmountGrouped(value, regionalByName(locale)), expected);
}

void TestTextHelpers::formatAmountPlain_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no digit before the separator") << u"turkish"_s << 0.5 << u",50"_s;
    QTest::newRow("no grouping") << u"turkish"_s << 1234.5 << u"1234,50"_s;
    QTest::newRow("zero") << u"turkish"_s << 0.0 << u",00"_s;
    QTest::newRow("negative below one") << u"turkish"_s << -0.5 << u"-,50"_s;
    QTest::newRow("rounds to a whole") << u"turkish"_s << 0.999 << u"1,00"_s;
    QTest::newRow("point locale") << u"point"_s << 1234.5 << u"1234.50"_s;
    QTest::newRow("large") << u"turkish"_s << 1e6 << u"1000000,00"_s;
}

void TestTextHelpers::formatAmountPlain()
{
    QFETCH(QString, locale);
    QFETCH(double, value);
    QFETCH(QString, expected);
    QCOMPARE(medrova::documents::formatAmountPlain(value, regionalByName(locale)), expected);
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication. The moc include is needed because
// the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestTextHelpers)
#include "tst_texthelpers.moc"
