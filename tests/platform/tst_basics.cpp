/*
 * Checks the platform helpers that need no Wine prefix: Windows-1254 encoding and decoding, UTF-8
 * validation with a 1254 fallback, the file version strings, and the regional separator presets
 * and how they are derived from a QLocale. Each _data slot feeds rows to the slot of the same name
 * without the suffix, and QtTest runs that slot once per row.
 */
#include "platform/Codepage1254.h"
#include "platform/RegionalSettings.h"
#include "platform/Version.h"

#include <QLocale>
#include <QtTest>

using namespace medrova::platform;

class TestBasics : public QObject
{
    Q_OBJECT

private slots:
    void codepageTurkishLetters()
    {
        const QString text = QString::fromUtf8("ĞÜŞİÖÇ ğüşıöç €…’");
        const QByteArray bytes("\xD0\xDC\xDE\xDD\xD6\xC7 \xF0\xFC\xFE\xFD\xF6\xE7 \x80\x85\x92");
        // Both directions are checked against one byte string, so encoding and decoding must agree
        // on every character in it.
        QCOMPARE(encode1254(text), bytes);
        QCOMPARE(decode1254(bytes), text);
    }

    void codepageRoundTripsEveryByte()
    {
        QByteArray all;
        for (int b = 0; b < 256; ++b)
            all.append(char(b));
        // Decoding and then re-encoding all 256 byte values must give the input back, so no byte
        // may decode to a character that encodes to another byte or to '?'.
        QCOMPARE(encode1254(decode1254(all)), all);
    }

    void codepageMissingCharacters()
    {
        // Latin-1 letters that 1254 replaced, and a character outside the BMP.
        QCOMPARE(encode1254(QString::fromUtf8("Ðý😀ж")), QByteArray("????"));
    }

    void utf8Detection_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("valid");
        QTest::newRow("ascii") << QByteArray("abc") << true;
        QTest::newRow("turkish") << QByteArray("\xC4\xB0stanbul \xC5\x9F") << true;
        QTest::newRow("emoji") << QByteArray("\xF0\x9F\x98\x80") << true;
        // From here every row must be rejected: plain 1254 text, and then, as the row names say, a
        // lead byte with no continuation, an overlong form, an encoded surrogate and a code point
        // above U+10FFFF.
        QTest::newRow("1254 text") << QByteArray("\xDDstanbul") << false;
        QTest::newRow("cut short") << QByteArray("\xC4") << false;
        QTest::newRow("overlong") << QByteArray("\xC0\xAF") << false;
        QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80") << false;
        QTest::newRow("beyond U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << false;
    }
    void utf8Detection()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, valid);
        QCOMPARE(isValidUtf8(bytes), valid);
    }

    void decodeEitherWay()
    {
        // The same name arrives once as UTF-8 and once as 1254 bytes, and both must decode alike:
        // valid UTF-8 is taken as such, and anything else falls back to 1254.
        QCOMPARE(decodeUtf8Or1254("\xC4\xB0zmir"), QString::fromUtf8("İzmir"));
        QCOMPARE(decodeUtf8Or1254("\xDDzmir"), QString::fromUtf8("İzmir"));
    }

    void version()
    {
        const FileVersion current = FileVersion::current();
        QCOMPARE(current.dotted(), QString("1.7.0.0"));
        // compact() joins the four parts without separators. 1,7,0,0 gives "1700" and 10,0,2,15
        // gives "100215", so a two-digit part is written in full and not padded.
        QCOMPARE(current.compact(), QString("1700"));
        const FileVersion wide{10, 0, 2, 15};
        QCOMPARE(wide.compact(), QString("100215"));
        QCOMPARE(wide.dotted(), QString("10.0.2.15"));
    }

    void regionalPresets()
    {
        const RegionalSettings tr = RegionalSettings::turkish();
        QCOMPARE(tr.decimalSeparator, QChar(','));
        QCOMPARE(tr.thousandSeparator, QChar('.'));
        QCOMPARE(tr.dateSeparator, QChar('.'));
        QCOMPARE(tr.shortDateFormat, QString("dd.MM.yyyy"));
        const RegionalSettings pt = RegionalSettings::pointDecimal();
        QCOMPARE(pt.decimalSeparator, QChar('.'));
        QCOMPARE(pt.thousandSeparator, QChar(','));
        QCOMPARE(pt.dateSeparator, QChar('/'));
        QCOMPARE(pt.shortDateFormat, QString("dd/MM/yyyy"));
    }

    void regionalFromLocale_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("decimal");
        QTest::addColumn<QString>("format");
        QTest::newRow("tr_TR") << "tr_TR" << "," << "dd.MM.yyyy";
        QTest::newRow("en_US") << "en_US" << "." << "MM/dd/yyyy";
        QTest::newRow("de_DE") << "de_DE" << "," << "dd.MM.yyyy";
        QTest::newRow("en_GB") << "en_GB" << "." << "dd/MM/yyyy";
    }
    void regionalFromLocale()
    {
        QFETCH(QString, locale);
        QFETCH(QString, decimal);
        QFETCH(QString, format);
        const RegionalSettings s = RegionalSettings::fromLocale(QLocale(locale));
        QCOMPARE(QString(s.decimalSeparator), decimal);
        QCOMPARE(s.shortDateFormat, format);
        // Index 2 of the format is the separator after the first field: "dd.MM.yyyy" gives '.' and
        // "MM/dd/yyyy" gives '/'.
        QCOMPARE(s.dateSeparator, format.at(2));
    }
};

QTEST_GUILESS_MAIN(TestBasics)
#include "tst_basics.moc"
