/*
 * Tests reading string values from a Wine prefix's HKEY_LOCAL_MACHINE hive, which Wine keeps as
 * text in system.reg at the prefix root. readLocalMachineString gives the raw text or nothing.
 * readRegistryFolder turns that text into a folder path ending in one backslash, or into an empty
 * string. readRegistryFolders does the same for a list of keys in one call. Fixture hives and
 * small inline ones cover value types and encodings, letter case, line endings, the 32-bit view of
 * a 64-bit prefix, and the fallbacks when intermediate keys are missing.
 */
#include "TestPrefix.h"
#include "platform/Registry.h"

#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

using namespace medrova::platform;

namespace {

// fixtures/agents.reg: a hive in Wine's text format with the cases the tests
// look up.
QByteArray hiveFixture(const char *name)
{
    return readFixture(MEDROVA_TEST_SOURCE_DIR, QString("fixtures/") + name);
}

QStringList agentKey(const QString &agent)
{
    // Several tests look up this same four-level path, while the hive decides which of its levels
    // exist.
    return {"Software", "Boyut", agent, "Settings"};
}

} // namespace

class TestRegistry : public QObject
{
    Q_OBJECT

private slots:
    void folders_data()
    {
        QTest::addColumn<QStringList>("keyPath");
        QTest::addColumn<QString>("valueName");
        QTest::addColumn<QString>("text");   // readLocalMachineString, "<none>" for nothing
        QTest::addColumn<QString>("folder"); // readRegistryFolder
        // readRegistryFolder adds one backslash to a value that lacks it; the next row shows it
        // does not add a second.
        QTest::newRow("backslash appended") << agentKey("e-selcuk") << "XMLPath" << "C:\\Agent\\Out" << "C:\\Agent\\Out\\";
        QTest::newRow("backslash kept, names in other case")
            << QStringList{"SOFTWARE", "boyut", "E-NEVZAT", "settings"} << "XMLPATH" << "C:\\Nevzat\\Out\\"
            << "C:\\Nevzat\\Out\\";
        QTest::newRow("empty value stays empty") << agentKey("e-selcuk") << "Bos" << "" << "";
        QTest::newRow("missing value") << agentKey("e-selcuk") << "Yok" << "<none>" << "";
        // Only string types are read. A dword, a multi-string or binary data gives nothing, just
        // as a missing value does.
        QTest::newRow("dword is an error") << agentKey("e-selcuk") << "Sayi" << "<none>" << "";
        QTest::newRow("expand string is text, unexpanded") << agentKey("e-selcuk") << "Genis" << "%SystemRoot%\\x"
                                                           << "%SystemRoot%\\x\\";
        // A value stored in hex form is decoded to the same text a quoted string would give, even
        // when the hex runs over several lines.
        QTest::newRow("text as hex over lines") << agentKey("e-selcuk") << "Onaltilik" << "C:\\AB" << "C:\\AB\\";
        QTest::newRow("expand string as hex, no terminator") << agentKey("e-selcuk") << "GenisOnaltilik" << "%A%"
                                                             << "%A%\\";
        QTest::newRow("multi string is an error") << agentKey("e-selcuk") << "Coklu" << "<none>" << "";
        QTest::newRow("binary is an error") << agentKey("e-selcuk") << "Ikili" << "<none>" << "";
        QTest::newRow("escapes") << agentKey("e-Depo") << "XMLPath" << QString::fromUtf8("C:\\\"Tirnak\"\\şıĞ\t\\n")
                                 << QString::fromUtf8("C:\\\"Tirnak\"\\şıĞ\t\\n\\");
        QTest::newRow("default value") << agentKey("e-nevzat") << "" << "varsayilan" << "varsayilan\\";
        // e-tek has no Settings key in the fixture, so the lookup falls back to the agent's own
        // key.
        QTest::newRow("missing last key is skipped") << agentKey("e-tek") << "XMLPath" << "C:\\Tek" << "C:\\Tek\\";
        QTest::newRow("no agent key: Boyut has no value") << agentKey("e-yok") << "XMLPath" << "<none>" << "";
        QTest::newRow("nothing exists") << QStringList{"Yok1", "Yok2"} << "XMLPath" << "<none>" << "";
    }
    void folders()
    {
        QFETCH(QStringList, keyPath);
        QFETCH(QString, valueName);
        QFETCH(QString, text);
        QFETCH(QString, folder);
        TestPrefix prefix;
        prefix.writeFile("system.reg", hiveFixture("agents.reg"));
        const auto value = readLocalMachineString(keyPath, valueName);
        QCOMPARE(value.value_or("<none>"), text);
        QCOMPARE(readRegistryFolder(keyPath, valueName), folder);
    }

    // Without "Boyut" the agent's key straight under "Software" is read.
    void missingBoyutIsSkipped()
    {
        TestPrefix prefix;
        // Key names in the hive text double each backslash, as Wine's format escapes them.
        prefix.writeFile("system.reg", "WINE REGISTRY Version 2\n\n"
                                       "[Software\\\\e-selcuk\\\\Settings] 1700000003\n"
                                       "\"XMLPath\"=\"C:\\\\Kaya\"\n");
        // The lookup skips the missing middle key and finds the agent's key directly under
        // Software.
        QCOMPARE(readRegistryFolder(agentKey("e-selcuk"), "XMLPath"), QString("C:\\Kaya\\"));
        QCOMPARE(readRegistryFolder(agentKey("e-nevzat"), "XMLPath"), QString());
    }

    // "Boyut" exists here only as the parent of another agent's key; it is
    // opened, so Software\Settings is not reached.
    void keyWithOnlySubkeysIsNotSkipped()
    {
        TestPrefix prefix;
        prefix.writeFile("system.reg", "WINE REGISTRY Version 2\n\n"
                                       "[Software\\\\Boyut\\\\e-nevzat\\\\Settings] 1\n"
                                       "\"XMLPath\"=\"C:\\\\Nevzat\"\n\n"
                                       "[Software\\\\Settings] 1\n"
                                       "\"XMLPath\"=\"C:\\\\Yanlis\"\n");
        // The middle key exists, so it is entered. e-selcuk is not under it, and the lookup stops
        // there instead of reaching Software\Settings and its other value.
        QCOMPARE(readRegistryFolder(agentKey("e-selcuk"), "XMLPath"), QString());
        QCOMPARE(readRegistryFolder(agentKey("e-nevzat"), "XMLPath"), QString("C:\\Nevzat\\"));
    }

    // Several keys read at once give what each gives alone, in their order.
    void severalKeysAtOnce()
    {
        TestPrefix prefix;
        for (const char *hive : {"agents.reg", "win64.reg"}) {
            prefix.writeFile("system.reg", hiveFixture(hive));
            const QList<QStringList> keyPaths = {agentKey("e-selcuk"), agentKey("e-Depo"), agentKey("e-nevzat"),
                                                 agentKey("e-tek"), QStringList{"Yok1", "Yok2"}};
            QStringList alone;
            for (const QStringList &keyPath : keyPaths)
                alone << readRegistryFolder(keyPath, "XMLPath");
            QCOMPARE(readRegistryFolders(keyPaths, "XMLPath"), alone);
            // At least one key must give a non-empty folder; otherwise an all-empty result would
            // match trivially.
            QVERIFY(alone.count(QString()) < alone.size());
        }
        QCOMPARE(readRegistryFolders({}, "XMLPath"), QStringList());
    }

    void missingHiveGivesEmpty()
    {
        TestPrefix prefix;
        QVERIFY(!readLocalMachineString(agentKey("e-selcuk"), "XMLPath"));
        QCOMPARE(readRegistryFolder(agentKey("e-selcuk"), "XMLPath"), QString());
    }

    // A 32-bit agent on a 64-bit prefix keeps its key under Wow6432Node,
    // where a 32-bit reader looks first; a 64-bit agent's key is found too.
    void wow64View()
    {
        TestPrefix prefix;
        prefix.writeFile("system.reg", hiveFixture("win64.reg"));

        QCOMPARE(readRegistryFolder(agentKey("e-selcuk"), "XMLPath"), QString("C:\\Selcuk32\\"));
        QCOMPARE(readRegistryFolder(agentKey("e-Depo"), "XMLPath"), QString("C:\\Depo32\\"));
        QCOMPARE(readRegistryFolder(agentKey("e-nevzat"), "XMLPath"), QString());
        prefix.writeFile("system.reg", R"(WINE REGISTRY Version 2
[Software\\Wow6432Node\\Other] 1
[Software\\Boyut\\e-nevzat\\Settings] 1
"XMLPath"="C:\\Nevzat64"
)");
        // A Wow6432Node key that lacks the agent does not hide the 64-bit key under plain
        // Software.
        QCOMPARE(readRegistryFolder(agentKey("e-nevzat"), "XMLPath"), QString("C:\\Nevzat64\\"));
    }

    void crlfHive()
    {
        TestPrefix prefix;
        QByteArray hive = hiveFixture("agents.reg");
        // Turning every line end into CRLF must not change what is read.
        hive.replace("\n", "\r\n");
        prefix.writeFile("system.reg", hive);
        QCOMPARE(readRegistryFolder(agentKey("e-selcuk"), "XMLPath"), QString("C:\\Agent\\Out\\"));
    }

    // The hive as Wine itself writes it: a text value and an expand-string
    // one, both read as text.
    void valuesWrittenByWine()
    {
        SharedWinePrefix prefix;
        // Needs a working Wine installation; without one, the problem text becomes the skip
        // reason.
        if (!prefix.isReady())
            QSKIP(qPrintable(prefix.problem()));
        const QString wine = QStandardPaths::findExecutable("wine");
        const QString key = "HKLM\\Software\\Boyut\\e-selcuk\\Settings";
        auto reg = [&](const QStringList &arguments) {
            QProcess process;
            process.start(wine, QStringList{"reg"} + arguments);
            // Each wine reg call may take up to five minutes and counts as done only on exit code
            // 0.
            return process.waitForFinished(300000) && process.exitCode() == 0;
        };
        QVERIFY(reg({"add", key, "/v", "XMLPath", "/t", "REG_SZ", "/d", "C:\\Ajan\\Çıktı", "/f"}));
        QVERIFY(reg({"add", key, "/v", "Genis", "/t", "REG_EXPAND_SZ", "/d", "%SystemDrive%\\Ajan", "/f"}));
        // The server writes the hive when it ends.
        QProcess::execute(QStandardPaths::findExecutable("wineserver"), {"-w"});
        const QString selcuk = readRegistryFolder(agentKey("e-selcuk"), "XMLPath");
        const QString expand = readRegistryFolder(agentKey("e-selcuk"), "Genis");
        // The key is deleted, and the server waited for again, before the comparisons. A failed
        // QCOMPARE returns at once, so comparing first would leave the values behind in the shared
        // prefix.
        QVERIFY(reg({"delete", "HKLM\\Software\\Boyut", "/f"}));
        QProcess::execute(QStandardPaths::findExecutable("wineserver"), {"-w"});
        QCOMPARE(selcuk, QString::fromUtf8("C:\\Ajan\\Çıktı\\"));
        QCOMPARE(expand, QString("%SystemDrive%\\Ajan\\"));
    }
};

QTEST_GUILESS_MAIN(TestRegistry)
#include "tst_registry.moc"
