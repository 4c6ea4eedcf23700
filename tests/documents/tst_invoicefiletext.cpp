// Cleaning of invoice files before they are read as XML.
#include "FileSizeLimit.h"
#include "RecordingMessages.h"
#include "TestPrefix.h"
#include "documents/InvoiceFileText.h"
#include "documents/InvoiceReaders.h"
#include "documents/InvoiceSink.h"
#include "platform/Error.h"
#include "platform/RegionalSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <utility>

using namespace medrova::platform;
using namespace medrova::documents;
using namespace Qt::Literals::StringLiterals;

// Declared so InvoiceFileEncoding can be a QTest column type and be compared by QCOMPARE.
Q_DECLARE_METATYPE(medrova::documents::InvoiceFileEncoding)

namespace {

// Reads a file from the fixtures folder under the source directory that MEDROVA_TEST_SOURCE_DIR
// names at build time.
QByteArray fixture(const char *name)
{
    return readFixture(QStringLiteral(MEDROVA_TEST_SOURCE_DIR), u"fixtures/"_s + QLatin1StringView(name));
}

// Writes each UTF-16 code unit low byte first, with the little-endian byte-order mark only when
// bom is set, so the detection rows with and without a mark can be built from plain strings.
QByteArray utf16le(const QString &text, bool bom)
{
    QByteArray bytes = bom ? QByteArray("\xFF\xFE") : QByteArray();
    for (QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

// Writes big-endian, always with its mark; no row needs big-endian text without one.
QByteArray utf16be(const QString &text)
{
    QByteArray bytes("\xFE\xFF");
    for (QChar c : text) {
        bytes.append(char(c.unicode() >> 8));
        bytes.append(char(c.unicode() & 0xFF));
    }
    return bytes;
}

} // namespace

// The slots are only declared here and defined after the helpers below, which the failed
// write-back test needs.
class TestInvoiceFileText : public QObject
{
    Q_OBJECT

private slots:
    void codePage1254FileGivesTheTableBytes();
    void encodingDetection_data();
    void encodingDetection();
    void cleaning_data();
    void cleaning();
    void errorMarker_data();
    void errorMarker();
    void utf16KeepsItsEncoding();
    void parserGetsUtf8_data();
    void parserGetsUtf8();
    void normalizeRewritesTheFile();
    void normalizeLeavesMarkedFileAlone();
    void normalizeThrowsForMissingFile();
    void failedWriteBackKeepsTheOriginal_data();
    void failedWriteBackKeepsTheOriginal();
};

namespace {

// Keeps the records in memory, as a table would after its commit.
class KeptInvoices final : public InvoiceSink
{
public:
    // put only queues a record. Nothing counts as kept until commit moves the queue across.
    void put(InvoiceRecord record) override { m_pending << record; }
    int commit() override
    {
        // std::exchange empties m_pending in the same step, so a second commit adds nothing again.
        // The returned total includes every earlier commit.
        m_kept += std::exchange(m_pending, {});
        return int(m_kept.size());
    }
    // Drops only what is pending and reports what earlier commits kept, so after a rollback a
    // later commit returning 0 shows that no record ever survived.
    int rollback() noexcept override
    {
        m_pending.clear();
        return int(m_kept.size());
    }

private:
    QList<InvoiceRecord> m_pending, m_kept;
};

// A common-layout document of `invoices` invoices with LF line ends (which
// the cleaning turns into CR LF, so the cleaned text is longer).
QByteArray commonDocument(int invoices)
{
    // Each invoice adds about 213 bytes and 12 LFs, so 400 invoices pass 64 KiB, and cleaning adds
    // at least 4800 bytes as each LF gains a CR.
    QByteArray document = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<efatura>\n<sirket>Selçuk Ecza</sirket>\n";
    for (int i = 0; i < invoices; ++i)
        document += "<fatura>\n<sayfano>S-" + QByteArray::number(i) + "</sayfano>\n<tarih>01.03.2024</tarih>\n"
                    "<vadeseldagilim>\n<odemeplani>\n<vade>\n<vadetarihi>01.04.2024</vadetarihi>\n"
                    "<vadetutari>10,00</vadetutari>\n</vade>\n</odemeplani>\n</vadeseldagilim>\n</fatura>\n";
    return document + "</efatura>\n";
}

// Exit codes of the child that writes under a file-size limit.
enum ChildResult { Cleaned = 0, Threw = 3, Marked = 4, NoLimit = 5, Read = 10, KeptSome = 20 };

// The child: cleans (or reads) `file` while no file may grow beyond `limit` bytes.
int writeUnderLimit(const QString &mode, const QString &file, qint64 limit)
{
    // If this system can't limit file size, the child reports NoLimit and the parent skips the
    // test rather than let it pass untested.
    if (!limitFileSize(limit))
        return NoLimit;
    RecordingMessages messages;
    if (mode == u"normalize") {
        try {
            // NormalizeInvoiceFile's true means the file was cleaned and false means it began with
            // the error marker. An Error thrown while the file may not grow maps to Threw.
            return NormalizeInvoiceFile(file, messages) ? Cleaned : Marked;
        } catch (const Error &) {
            return Threw;
        }
    }
    KeptInvoices sink;
    // The child reads as code 4 with default rules. Any invoice the outcome counts as stored, or
    // that a later commit finds pending, means records got through despite the failure.
    const ImportOutcome outcome =
        ReadCommonInvoiceXml(file, 4, CommonReaderRules(), sink, messages, RegionalSettings::turkish());
    if (outcome.storedInvoices != 0 || sink.commit() != 0)
        return KeptSome;
    // For a read that stored nothing, the exit code carries the outcome's status; the parent
    // expects StoreFailed.
    return Read + int(outcome.status);
}

} // namespace

// Cleaning the code page fixture must give the expected fixture's bytes, both in memory and when
// NormalizeInvoiceFile rewrites the file in place with no error shown.
void TestInvoiceFileText::codePage1254FileGivesTheTableBytes()
{
    const QByteArray raw = fixture("cp1254_letters.xml");
    const QByteArray expected = fixture("cp1254_letters.expected");
    QCOMPARE(detectInvoiceFileEncoding(raw), InvoiceFileEncoding::Windows1254);
    const CleanedInvoiceText cleaned = cleanInvoiceText(raw);
    QVERIFY(!cleaned.errorMarker);
    QCOMPARE(cleaned.bytes, expected);

    // And through the file itself.
    TestPrefix prefix;
    const QString path = prefix.writeFile(u"fatura.xml"_s, raw);
    QFile file(path);
    RecordingMessages messages;
    QVERIFY(NormalizeInvoiceFile(path, messages));
    QVERIFY(messages.errors.isEmpty());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), expected);
}

// A byte-order mark decides first. A declared encoding is not taken on trust: a UTF-8 label over
// bytes that are not valid UTF-8, a Latin-1 label, or no label at all with such bytes all give
// code page 1254. Overlong forms, surrogates and a sequence cut off at the end count as invalid
// UTF-8, while four-byte sequences are valid. UTF-16 LE without a mark is still recognised, here
// from a declaration written in UTF-16.
void TestInvoiceFileText::encodingDetection_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<InvoiceFileEncoding>("expected");
    using E = InvoiceFileEncoding;
    QTest::newRow("plain ASCII") << QByteArray("<a/>") << E::Utf8;
    QTest::newRow("valid UTF-8, no declaration") << QByteArray("<a>\xC5\x9E</a>") << E::Utf8;
    QTest::newRow("code page bytes, no declaration") << QByteArray("<a>\xDE</a>") << E::Windows1254;
    QTest::newRow("UTF-8 byte-order mark") << QByteArray("\xEF\xBB\xBF<a/>") << E::Utf8;
    QTest::newRow("declared windows-1254") << QByteArray("<?xml version='1.0' encoding='windows-1254'?><a>\xC5\x9E</a>")
                                           << E::Windows1254;
    QTest::newRow("declared ISO-8859-9") << QByteArray("<?xml version=\"1.0\" encoding = \"ISO-8859-9\" ?><a/>")
                                         << E::Iso8859_9;
    QTest::newRow("declared UTF-8") << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>\xC3\xA7</a>") << E::Utf8;
    QTest::newRow("declared UTF-8, code page bytes")
        << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>\xE7</a>") << E::Windows1254;
    QTest::newRow("declared Latin-1 is read as the code page")
        << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xC3\xA7</a>") << E::Windows1254;
    QTest::newRow("declaration without encoding") << QByteArray("<?xml version=\"1.0\"?><a>\xFE</a>") << E::Windows1254;
    QTest::newRow("UTF-16 LE mark") << utf16le(u"<a/>"_s, true) << E::Utf16LE;
    QTest::newRow("UTF-16 LE without mark") << utf16le(u"<?xml version=\"1.0\"?><a/>"_s, false) << E::Utf16LE;
    QTest::newRow("UTF-16 BE mark") << utf16be(u"<a/>"_s) << E::Utf16BE;
    QTest::newRow("overlong UTF-8 form") << QByteArray("<a>\xC0\xAF</a>") << E::Windows1254;
    QTest::newRow("UTF-8 surrogate") << QByteArray("<a>\xED\xA0\x80</a>") << E::Windows1254;
    QTest::newRow("cut UTF-8 sequence at the end") << QByteArray("<a></a>\xC5") << E::Windows1254;
    QTest::newRow("four-byte UTF-8") << QByteArray("<a>\xF0\x9F\x98\x80</a>") << E::Utf8;
    // The deciding byte sits after 40 ASCII bytes, so detection must look past the start of the
    // text.
    QTest::newRow("code page byte after long ASCII") << QByteArray(40, 'x') + "\xFD" + QByteArray(40, 'y')
                                                     << E::Windows1254;
}

void TestInvoiceFileText::encodingDetection()
{
    QFETCH(QByteArray, bytes);
    QFETCH(InvoiceFileEncoding, expected);
    QCOMPARE(detectInvoiceFileEncoding(bytes), expected);
}

// Cleaning turns every LF, CR or CR LF into CR LF and ends a last line that lacks one with CR LF;
// an empty file stays empty. It also folds Turkish letters to ASCII and removes non-breaking
// spaces, leaving other characters and a UTF-8 mark as they were.
void TestInvoiceFileText::cleaning_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("empty file stays empty") << QByteArray() << QByteArray();
    QTest::newRow("last line gets CR LF") << QByteArray("<a/>") << QByteArray("<a/>\r\n");
    QTest::newRow("LF, CR and CR LF") << QByteArray("a\nb\rc\r\nd\n") << QByteArray("a\r\nb\r\nc\r\nd\r\n");
    // LF followed by CR is not treated as one pair: each becomes its own break, leaving an empty
    // line between them.
    QTest::newRow("LF CR is two breaks") << QByteArray("a\n\rb") << QByteArray("a\r\n\r\nb\r\n");
    QTest::newRow("one empty line") << QByteArray("\n") << QByteArray("\r\n");
    QTest::newRow("UTF-8 letters folded by character")
        << QByteArray("<a>\xC4\xB0\xC4\x9E\xC3\x9C\xC5\x9E\xC3\x96\xC3\x87 \xC4\xB1\xC4\x9F\xC3\xBC\xC5\x9F\xC3\xB6\xC3\xA7</a>")
        << QByteArray("<a>IGUSOC igusoc</a>\r\n");
    QTest::newRow("UTF-8 non-breaking space removed")
        << QByteArray("<a>1\xC2\xA0" "234,56</a>") << QByteArray("<a>1234,56</a>\r\n");
    QTest::newRow("other UTF-8 characters untouched")
        << QByteArray("<a>\xC3\xA9\xC3\xB1\xC4\x80\xE4\xBE\x9E\xF0\x9F\x98\x80</a>")
        << QByteArray("<a>\xC3\xA9\xC3\xB1\xC4\x80\xE4\xBE\x9E\xF0\x9F\x98\x80</a>\r\n");
    QTest::newRow("UTF-8 byte-order mark kept")
        << QByteArray("\xEF\xBB\xBF<a>\xC5\x9F</a>") << QByteArray("\xEF\xBB\xBF<a>s</a>\r\n");
    // These bytes are not valid UTF-8, so they are folded one byte at a time despite the UTF-8
    // label; one byte is dropped and one kept unchanged.
    QTest::newRow("code page bytes behind a UTF-8 label are folded as bytes")
        << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a>\xDE\xE7\xA0\xE9</a>")
        << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<a>Sc\xE9</a>\r\n");
    // Lines of 100 bytes around each change check folding and removal well inside a line, under
    // every kind of line end.
    const QByteArray longLine(100, 'x');
    QTest::newRow("long CR LF lines")
        << QByteArray(longLine + "\xC5\x9F" + longLine + "\r\n" + longLine + "\xC2\xA0\r\n")
        << QByteArray(longLine + "s" + longLine + "\r\n" + longLine + "\r\n");
    QTest::newRow("long LF lines")
        << QByteArray(longLine + "\xC5\x9F" + longLine + "\n" + longLine + "\r" + longLine)
        << QByteArray(longLine + "s" + longLine + "\r\n" + longLine + "\r\n" + longLine + "\r\n");
    // ISO-8859-9 is folded with the same letter positions, and a byte with no folded form is kept.
    QTest::newRow("ISO-8859-9 shares the letter places")
        << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-9\"?><a>\xD0\xDD\x80</a>")
        << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-9\"?><a>GI\x80</a>\r\n");
}

void TestInvoiceFileText::cleaning()
{
    QFETCH(QByteArray, raw);
    QFETCH(QByteArray, expected);
    const CleanedInvoiceText cleaned = cleanInvoiceText(raw);
    QVERIFY(!cleaned.errorMarker);
    QCOMPARE(cleaned.bytes, expected);
}

// The marker is the exact upper-case word ERROR alone on the first line, allowed after a UTF-8
// mark and in UTF-16. A leading or trailing blank, other letter case, a longer word, a later line
// or an empty file do not count.
void TestInvoiceFileText::errorMarker_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<bool>("marker");
    QTest::newRow("marker with more lines") << fixture("marker_error.txt") << true;
    QTest::newRow("marker without line break") << fixture("marker_no_line_break.txt") << true;
    QTest::newRow("marker ended by LF") << QByteArray("ERROR\n<a/>") << true;
    QTest::newRow("marker behind UTF-8 mark") << QByteArray("\xEF\xBB\xBF" "ERROR\r\n") << true;
    QTest::newRow("marker in UTF-16") << utf16le(u"ERROR\r\n"_s, true) << true;
    QTest::newRow("leading blank") << fixture("marker_leading_blank.txt") << false;
    QTest::newRow("mixed case") << fixture("marker_mixed_case.txt") << false;
    QTest::newRow("trailing blank") << fixture("marker_trailing_blank.txt") << false;
    QTest::newRow("longer word") << QByteArray("ERRORS\n") << false;
    QTest::newRow("second line") << QByteArray("\nERROR\n") << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void TestInvoiceFileText::errorMarker()
{
    QFETCH(QByteArray, raw);
    QFETCH(bool, marker);
    QCOMPARE(cleanInvoiceText(raw).errorMarker, marker);
}

// UTF-16 input is cleaned and kept in its own byte order with its mark, while takeUtf8ForParsing
// hands the parser the same text as UTF-8. Folding and space removal work on characters, and
// characters with no folded form survive.
void TestInvoiceFileText::utf16KeepsItsEncoding()
{
    const QString text = u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<a>\u015Eeker \u0130la\u00E7\u00A0x \u00E9\u20AC</a>"_s;
    const QString expected = u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<a>Seker Ilacx \u00E9\u20AC</a>\r\n"_s;
    CleanedInvoiceText little = cleanInvoiceText(utf16le(text, true));
    QCOMPARE(little.encoding, InvoiceFileEncoding::Utf16LE);
    QCOMPARE(little.bytes, utf16le(expected, true));
    QCOMPARE(takeUtf8ForParsing(little), expected.toUtf8());

    CleanedInvoiceText big = cleanInvoiceText(utf16be(text));
    QCOMPARE(big.encoding, InvoiceFileEncoding::Utf16BE);
    QCOMPARE(big.bytes, utf16be(expected));
    QCOMPARE(takeUtf8ForParsing(big), expected.toUtf8());
}

// The parser always receives UTF-8. Code page bytes are decoded with the code page, and ISO-8859-9
// bytes with that charset, where 0x80 becomes U+0080 and not the euro sign; cleaning has already
// added the closing CR LF.
void TestInvoiceFileText::parserGetsUtf8_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QString>("expected");
    QTest::newRow("code page") << QByteArray("<?xml version=\"1.0\" encoding=\"windows-1254\"?><a>\x80\xE9\xDE</a>")
                               << u"<?xml version=\"1.0\" encoding=\"windows-1254\"?><a>\u20AC\u00E9S</a>\r\n"_s;
    QTest::newRow("ISO-8859-9") << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-9\"?><a>\x80\xE9</a>")
                                << u"<?xml version=\"1.0\" encoding=\"ISO-8859-9\"?><a>\u0080\u00E9</a>\r\n"_s;
    QTest::newRow("UTF-8") << QByteArray("<a>\xC3\xA9</a>") << u"<a>\u00E9</a>\r\n"_s;
}

void TestInvoiceFileText::parserGetsUtf8()
{
    QFETCH(QByteArray, raw);
    QFETCH(QString, expected);
    CleanedInvoiceText cleaned = cleanInvoiceText(raw);
    QCOMPARE(takeUtf8ForParsing(cleaned), expected.toUtf8());
}

// The file is written under a lower-case path and opened through a Windows path in other letter
// case.
void TestInvoiceFileText::normalizeRewritesTheFile()
{
    TestPrefix prefix;
    const QString path = prefix.writeFile(u"drive_c/vorn/selcuk.xml"_s, QByteArray("<a>\xC5\x9F\xC2\xA0</a>\n<b/>"));
    RecordingMessages messages;
    // A Windows path reaches the same file in the prefix.
    QVERIFY(NormalizeInvoiceFile(u"C:\\Vorn\\SELCUK.XML"_s, messages));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The letter is folded, the non-breaking space removed, and both lines end in CR LF.
    QCOMPARE(file.readAll(), QByteArray("<a>s</a>\r\n<b/>\r\n"));
}

// A marked file stays exactly as it was. NormalizeInvoiceFile returns false and shows only the
// error that no invoice was found for the date.
void TestInvoiceFileText::normalizeLeavesMarkedFileAlone()
{
    TestPrefix prefix;
    const QByteArray raw("ERROR\n\xDE\xA0\n");
    const QString path = prefix.writeFile(u"fatura.xml"_s, raw);
    QFile file(path);
    RecordingMessages messages;
    QVERIFY(!NormalizeInvoiceFile(path, messages));
    QCOMPARE(messages.errors, QStringList{u"Girilen Tarihte Fatura Bulunamadı!"_s});
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), raw);
}

// A missing file reaches the caller as a thrown Error, and nothing is shown to the user.
void TestInvoiceFileText::normalizeThrowsForMissingFile()
{
    QTemporaryDir dir;
    RecordingMessages messages;
    QVERIFY_THROWS_EXCEPTION(Error, NormalizeInvoiceFile(dir.filePath(u"yok.xml"_s), messages));
    QVERIFY(messages.errors.isEmpty());
}

// Both modes run in a child process under the same 16 KiB limit: normalizing must throw, and
// reading must end with StoreFailed.
void TestInvoiceFileText::failedWriteBackKeepsTheOriginal_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("expected");
    QTest::newRow("NormalizeInvoiceFile") << u"normalize"_s << int(Threw);
    QTest::newRow("ReadCommonInvoiceXml") << u"read"_s << int(Read + int(ImportOutcome::Status::StoreFailed));
}

// The agent's file is the only copy of its invoices: a write-back that fails
// half-way (here: the file may not grow past 16 KiB) leaves it as it was.
void TestInvoiceFileText::failedWriteBackKeepsTheOriginal()
{
    QFETCH(QString, mode);
    QFETCH(int, expected);
    TestPrefix prefix;
    const QByteArray original = commonDocument(400);
    // The document is more than four times the limit, so the write-back is sure to be cut off part
    // way through.
    QVERIFY(original.size() > 64 * 1024);
    const QString path = prefix.writeFile(u"drive_c/GalenosDepo/e-fatura.xml"_s, original);

    // The child is this same program started with --write-under-limit, which main handles before
    // QTest runs, so the limit binds only that process.
    const int result = runThisProgram({u"--write-under-limit"_s, mode, path, QString::number(16 * 1024)});
    if (result == NoLimit)
        QSKIP("no file-size limit on this system");
    QCOMPARE(result, expected);
    // The file must match byte for byte, so a truncated or half-cleaned file fails here.
    QVERIFY(readFileBytes(path) == original);
    // Nothing is left beside it either.
    QCOMPARE(QDir(QFileInfo(path).path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"e-fatura.xml"_s});

    // Without the limit the same file is cleaned.
    RecordingMessages messages;
    // Run here with no limit, this shows the file could be cleaned and the child failed only
    // because of the limit.
    QVERIFY(NormalizeInvoiceFile(path, messages));
    QVERIFY(readFileBytes(path).contains("</sayfano>\r\n"));
}

// A custom main instead of QTEST_MAIN lets one binary act as the limited child when given exactly
// the flag and three values; any other arguments go to QTest.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() == 5 && arguments[1] == u"--write-under-limit")
        return writeUnderLimit(arguments[2], arguments[3], arguments[4].toLongLong());
    TestInvoiceFileText test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_invoicefiletext.moc"
