/*
 * Data-driven Qt tests for the HTTP text helpers. They cover percent-encoding in a single-byte
 * code page, turning a server setting into a base URL or a refusal worded in Turkish, splitting
 * and looking up header lines, collecting header lines as they arrive, and repairing a Location
 * value. Each _data slot fills a table whose rows the matching slot reads by column name, so
 * column names and types must agree between the two.
 */
#include "net/HttpText.h"
#include "platform/Error.h"

#include <QTest>

using namespace medrova::net;

// Holds no state: each slot calls a free function from net/HttpText.h and compares its result with
// the row's expected text.
class TestHttpText : public QObject
{
    Q_OBJECT

private slots:
    // Only the unreserved characters pass through unchanged. Every other character becomes its
    // byte in the code page, written as %XX in upper-case hex, and an empty value gives an empty
    // result.
    void percentEncoding_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("encoded");
        QTest::newRow("unreserved kept") << "AZaz09-._~" << "AZaz09-._~";
        QTest::newRow("Turkish lower-case") << "şığüöç" << "%FE%FD%F0%FC%F6%E7";
        QTest::newRow("Turkish upper-case") << "ŞİĞÜÖÇ" << "%DE%DD%D0%DC%D6%C7";
        QTest::newRow("query delimiters") << "a&b=c?d#e/f" << "a%26b%3Dc%3Fd%23e%2Ff";
        QTest::newRow("blank, plus, percent") << "1 +%" << "1%20%2B%25";
        QTest::newRow("line break and tab") << "a\r\n\tb" << "a%0D%0A%09b";
        // The second character has no byte in the code page, and its expected output is %3F, an
        // encoded question mark.
        QTest::newRow("outside the code page") << "€✓" << "%80%3F";
        QTest::newRow("empty") << "" << "";
    }
    void percentEncoding()
    {
        QFETCH(QString, value);
        QFETCH(QString, encoded);
        QCOMPARE(percentEncode1254(value), encoded);
    }

    // Port 80 is never written into the URL. A port in the setting wins over the default port, and
    // the default applies only when the setting names none.
    void serverBaseUrls_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<int>("defaultPort");
        QTest::addColumn<QString>("url");
        QTest::newRow("host, port 80 left out") << "fatura.dilek.example" << 80 << "http://fatura.dilek.example";
        QTest::newRow("Emek's port") << "merkez.emek.example" << 8800 << "http://merkez.emek.example:8800";
        QTest::newRow("address") << "10.1.2.3" << 80 << "http://10.1.2.3";
        QTest::newRow("port given") << "127.0.0.1:4711" << 8800 << "http://127.0.0.1:4711";
        // The setting gives port 80 explicitly while the default is 8800, and it is still dropped.
        QTest::newRow("port 80 given") << "host:80" << 8800 << "http://host";
        QTest::newRow("blanks around") << "  host.example \t" << 80 << "http://host.example";
        QTest::newRow("IPv6 with port") << "[::1]:4711" << 80 << "http://[::1]:4711";
        QTest::newRow("IPv6 without port") << "[::1]" << 8800 << "http://[::1]:8800";
        // A bare IPv6 address gets brackets added, so its colons are not read as a port separator.
        QTest::newRow("bare IPv6") << "fe80::1" << 80 << "http://[fe80::1]";
        // A host name with non-ASCII letters comes out in its ASCII-compatible "xn--" form.
        QTest::newRow("Turkish letters in the name") << "şifre.example" << 80 << "http://xn--ifre-45a.example";
    }
    void serverBaseUrls()
    {
        QFETCH(QString, setting);
        QFETCH(int, defaultPort);
        QFETCH(QString, url);
        // The column is an int, so the cast narrows it to the quint16 the function takes.
        QCOMPARE(serverBaseUrl(setting, quint16(defaultPort)), url);
    }

    // Each refusal names the value and says what is wrong, in Turkish.
    void badServerSettings_data()
    {
        // The reason column is a fragment that must appear in the message, not the whole message.
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("reason");
        // A setting of blanks only counts as empty, so it is trimmed before the check.
        QTest::newRow("empty") << "  " << "yazılmamış";
        QTest::newRow("scheme") << "http://host" << "ön ek";
        QTest::newRow("other scheme") << "file://host" << "ön ek";
        QTest::newRow("path") << "host/dilek" << "yol";
        QTest::newRow("query") << "host?a=1" << "yol";
        QTest::newRow("fragment") << "host#x" << "yol";
        QTest::newRow("backslash") << "host\\x" << "yol";
        QTest::newRow("user information") << "user:pw@host" << "kullanıcı adı";
        QTest::newRow("inner blank") << "my host" << "boşluk";
        QTest::newRow("control character") << "host\x01" << "denetim";
        // A line break is refused as a blank, while the control character in the row above is
        // refused as a control character.
        QTest::newRow("line break") << "host\nx" << "boşluk";
        QTest::newRow("port not a number") << "host:http" << "1 ile 65535";
        QTest::newRow("port zero") << "host:0" << "1 ile 65535";
        QTest::newRow("port too large") << "host:65536" << "1 ile 65535";
        QTest::newRow("port with sign") << "host:+80" << "1 ile 65535";
        QTest::newRow("empty port") << "host:" << "1 ile 65535";
        QTest::newRow("no host before port") << ":80" << "geçersiz karakter";
        QTest::newRow("bracket not closed") << "[::1:80" << "]";
        QTest::newRow("not an address in brackets") << "[host]:80" << "IPv6";
        QTest::newRow("junk after brackets") << "[::1]x" << "IPv6";
        // An IPv6 group may hold at most four hex digits, so five digits are refused.
        QTest::newRow("group of five digits") << "::11313" << "IPv6";
        QTest::newRow("colons only") << ":::" << "IPv6";
        QTest::newRow("five digits in brackets") << "[::11313]:80" << "IPv6";
        QTest::newRow("two gaps") << "1::2::3" << "IPv6";
        QTest::newRow("odd character") << "ho$t" << "geçersiz karakter";
    }
    // Passes only if the call throws platform::Error. The message must then hold the reason and,
    // for a setting that is not blank, the first three characters of the trimmed setting, so a
    // user can see which value was refused.
    void badServerSettings()
    {
        QFETCH(QString, setting);
        QFETCH(QString, reason);
        try {
            serverBaseUrl(setting, 80);
            QFAIL("accepted");
        } catch (const medrova::platform::Error &error) {
            QVERIFY2(error.message().contains(reason), qPrintable(error.message()));
            if (!setting.trimmed().isEmpty())
                QVERIFY2(error.message().contains(setting.trimmed().left(3)), qPrintable(error.message()));
        }
    }

    // The line is split at its first colon only. The value keeps its leading blank, and name
    // lookup ignores case.
    void headerLines()
    {
        const QStringList lines = {"Content-Type: text/html", "location: http://h/a?b=c:d", "X-Empty:",
                                   "NoColon"};
        QCOMPARE(splitHeaderLine(lines[1]).name, QString("location"));
        QCOMPARE(splitHeaderLine(lines[1]).value, QString(" http://h/a?b=c:d"));
        // A line with no colon becomes a name with an empty value.
        QCOMPARE(splitHeaderLine(lines[3]).name, QString("NoColon"));
        QCOMPARE(splitHeaderLine(lines[3]).value, QString());
        QCOMPARE(headerValue(lines, u"Location"), QString(" http://h/a?b=c:d"));
        // An empty value and a missing header both give an empty QString, so callers cannot tell
        // the two apart.
        QCOMPARE(headerValue(lines, u"X-EMPTY"), QString());
        QCOMPARE(headerValue(lines, u"Missing"), QString());
    }

    // The lines of a redirect, then of the answer it led to, as they arrive.
    void headerLinesOfAnAnswer()
    {
        // Lines are fed one at a time through appendHeaderLine, which works on the shared list.
        QStringList lines;
        for (const QByteArray &line : {QByteArray("HTTP/1.1 301 Moved\r\n"), QByteArray("Location: /yeni\r\n"),
                                       QByteArray("\r\n"), QByteArray("HTTP/1.1 200 OK\r\n"),
                                       QByteArray("X-Depo: Sel\xE7uk\r\r\n"), QByteArray("Server: a\n"),
                                       QByteArray("\r\n")})
            appendHeaderLine(lines, line);
        // Only the last answer's header lines remain. Status lines and blank lines are dropped,
        // the redirect's lines are discarded, a trailing CR, CRLF or LF is removed, and the byte
        // 0xE7 is read as ç.
        QCOMPARE(lines, QStringList({QString::fromUtf8("X-Depo: Selçuk"), "Server: a"}));
    }

    // A slash goes in front of the first "?CustomerUserName=" unless one is already there. The key
    // must match case exactly, and blanks and control characters are trimmed only at the ends.
    void lokmanLocation_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("repaired");
        QTest::newRow("path without slash") << " http://h/efatura?CustomerUserName=a&x=1"
                                            << "http://h/efatura/?CustomerUserName=a&x=1";
        QTest::newRow("host without path") << " http://h:81?CustomerUserName=a" << "http://h:81/?CustomerUserName=a";
        QTest::newRow("slash already there") << " http://h/efatura/?CustomerUserName=a"
                                             << "http://h/efatura/?CustomerUserName=a";
        QTest::newRow("at the very start") << "?CustomerUserName=a" << "/?CustomerUserName=a";
        QTest::newRow("only the first one") << "http://h/a?CustomerUserName=b?CustomerUserName=c"
                                            << "http://h/a/?CustomerUserName=b?CustomerUserName=c";
        QTest::newRow("other key left alone") << " http://h/efatura?customerusername=a "
                                              << "http://h/efatura?customerusername=a";
        QTest::newRow("blanks and control characters trimmed") << "\t http://h/x?CustomerUserName=a\r\n\x01"
                                                               << "http://h/x/?CustomerUserName=a";
        QTest::newRow("inner blanks kept") << " http://h/x y?CustomerUserName=a b"
                                           << "http://h/x y/?CustomerUserName=a b";
        QTest::newRow("empty") << "" << "";
    }
    void lokmanLocation()
    {
        QFETCH(QString, value);
        QFETCH(QString, repaired);
        QCOMPARE(repairLokmanLocation(value), repaired);
    }
};

// Runs without a GUI application, since only text functions are tested.
QTEST_GUILESS_MAIN(TestHttpText)
#include "tst_httptext.moc"
