/*
 * Table-driven checks of three text helpers: PadString, approvalCode and the two date forms. Each
 * slot is a pair: its _data function declares columns and adds named rows, and the test function
 * fetches one row's columns and compares a single call against the expected text.
 */
#include "channels/ApprovalCode.h"
#include "channels/RequestTexts.h"

#include <QTest>

using namespace medrova;
using namespace medrova::channels;

class TestRequestTexts : public QObject
{
    Q_OBJECT
private slots:
    // Rows cover padding on either side, text already as wide as or wider than the width, an empty
    // text, width 0, a non-ASCII pad character, and the widest width a quint8 can hold.
    void padString_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("length");
        QTest::addColumn<QChar>("padChar");
        QTest::addColumn<bool>("padLeft");
        QTest::addColumn<QString>("expected");
        QTest::newRow("7 to 2 with 0 on the left") << "7" << 2 << QChar('0') << true << "07";
        QTest::newRow("12 long enough") << "12" << 2 << QChar('0') << true << "12";
        // The text is longer than the width, and it comes back whole and uncut.
        QTest::newRow("123 never shortened") << "123" << 2 << QChar('0') << true << "123";
        QTest::newRow("7 to 3 with x on the right") << "7" << 3 << QChar('x') << false << "7xx";
        QTest::newRow("empty to 3") << "" << 3 << QChar('0') << true << "000";
        QTest::newRow("length 0") << "ab" << 0 << QChar('0') << true << "ab";
        QTest::newRow("Turkish pad character") << "ş" << 3 << QChar(u'ı') << false << "şıı";
        // 255 is the largest quint8, so 254 dashes plus the single letter make exactly 255
        // characters.
        QTest::newRow("length 255") << "a" << 255 << QChar('-') << true << QString(254, '-') + "a";
    }
    void padString()
    {
        QFETCH(QString, text);
        QFETCH(int, length);
        QFETCH(QChar, padChar);
        QFETCH(bool, padLeft);
        QFETCH(QString, expected);
        // The length column is an int in the table and is narrowed to quint8 here to match
        // PadString's parameter; every row's value fits in 0..255.
        QCOMPARE(PadString(text, quint8(length), padChar, padLeft), expected);
    }

    // MD5 of the code page 1254 bytes, 32 upper-case hexadecimal digits.
    void approvalCode_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("code");
        QTest::newRow("empty") << "" << "D41D8CD98F00B204E9800998ECF8427E";
        QTest::newRow("RFC 1321 abc") << "abc" << "900150983CD24FB0D6963F7D28E17F72";
        QTest::newRow("RFC 1321 message digest") << "message digest" << "F96B697D7CB7938D525A2F31AAF161D0";
        // The name and the password are joined with no separator, so one code covers both.
        QTest::newRow("name followed by password") << "ali" + QString("gizli") << "25B5245DA048C0478890A93B17FF93F1";
        // One byte per Turkish letter, not UTF-8's two.
        QTest::newRow("Turkish letters") << QString::fromUtf8("şifre") << "D4DD79D98929717F0907E7057938D6B8";
        QTest::newRow("Turkish capitals and dotless i")
            << QString::fromUtf8("ŞİĞÜÖÇıüğ") << "DA0473587512C452E0E91867ECAE1758";
        QTest::newRow("euro sign is 0x80") << QString::fromUtf8("€") << "8D39DD7EEF115EA6975446EF4082951F";
        // A character the code page lacks is replaced before hashing, so this row hashes "a", a
        // question mark and "b".
        QTest::newRow("outside the code page becomes ?") << QString::fromUtf8("a→b") << "0166D849F21A9D699D896EA2A79A375F";
    }
    void approvalCode()
    {
        QFETCH(QString, text);
        QFETCH(QString, code);
        QCOMPARE(channels::approvalCode(text), code);
    }

    // DottedDate pads the day and month to two digits but writes the year as it is, so a
    // five-digit year lengthens both forms and a year below 1000 shortens them. CompactDate writes
    // year, month and day with no separators.
    void dates_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("dotted");
        QTest::addColumn<QString>("compact");
        QTest::newRow("5 March 2008") << QDate(2008, 3, 5) << "05.03.2008" << "20080305";
        QTest::newRow("31 December 2024") << QDate(2024, 12, 31) << "31.12.2024" << "20241231";
        QTest::newRow("1 January 2000") << QDate(2000, 1, 1) << "01.01.2000" << "20000101";
        QTest::newRow("year with five digits") << QDate(12345, 3, 5) << "05.03.12345" << "123450305";
        QTest::newRow("year below 1000 not padded") << QDate(999, 3, 5) << "05.03.999" << "9990305";
    }
    void dates()
    {
        QFETCH(QDate, date);
        QFETCH(QString, dotted);
        QFETCH(QString, compact);
        QCOMPARE(DottedDate(date), dotted);
        QCOMPARE(CompactDate(date), compact);
    }
};

QTEST_GUILESS_MAIN(TestRequestTexts)
#include "tst_requesttexts.moc"
