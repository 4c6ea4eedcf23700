// The keyring store against a real Secret Service (gnome-keyring on a
// private bus), and the roads where it cannot be used: no Secret Service at
// all, and a keyring that never answers.
#include "KeyringTest.h"
#include "platform/SecretStore.h"

#include <QtTest>

using namespace medrova::platform;
using namespace std::chrono_literals;

// Runs in the test's own process against the Secret Service on the private bus; the last two slots
// only start a child process, because those cases need a bus of a different kind.
class TestSecretStore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QString why;
        // keyringUsable fills why when no keyring can be reached; failing in initTestCase stops
        // every later slot, so their failures never stand for a missing service.
        QVERIFY2(keyringUsable(&why), qPrintable(why));
    }

    void nothingStoredIsNotAFailure()
    {
        // Each test takes a service from uniqueKeyringService; entriesAndServicesAreSeparate
        // relies on two such calls naming different services, so entries from other tests stay out
        // of sight.
        const SecretStore store(uniqueKeyringService());
        const SecretResult read = store.read("Emek");
        QCOMPARE(read.state, SecretState::NotStored);
        // An entry that was never written is a normal answer: usable, with no value and no detail
        // text, unlike Unavailable.
        QVERIFY(read.usable());
        QVERIFY(read.value.isEmpty());
        QVERIFY(read.detail.isEmpty());
        // Removing what is not there leaves the wanted state.
        QCOMPARE(store.remove("Emek").state, SecretState::Stored);
    }

    void valuesComeBackAsWritten_data()
    {
        QTest::addColumn<QString>("value");
        // One character is the shortest value tried, since an empty value removes the entry rather
        // than storing it.
        QTest::newRow("letters and digits") << "Wb4nMh7QcE2sKd9PoL6gTy3UfA8xRj1V";
        QTest::newRow("Turkish letters") << QString::fromUtf8("şİğüöçıŞĞÜÖÇI");
        QTest::newRow("blanks and separators") << " a=b&c|d;e \"f\" ";
        QTest::newRow("one character") << "x";
    }
    void valuesComeBackAsWritten()
    {
        QFETCH(QString, value);
        const SecretStore store(uniqueKeyringService());
        QCOMPARE(store.write("Meltem", value).state, SecretState::Stored);
        const SecretResult read = store.read("Meltem");
        QCOMPARE(read.state, SecretState::Stored);
        QCOMPARE(read.value, value);
        // A second store on the same service (another run of the program) sees it.
        QCOMPARE(SecretStore(store.service()).read("Meltem").value, value);
    }

    void entriesAndServicesAreSeparate()
    {
        const SecretStore store(uniqueKeyringService());
        const SecretStore other(uniqueKeyringService());
        QVERIFY(store.write("Yusufpasa", "y-1").usable());
        QVERIFY(store.write("Lokman", "l-1").usable());
        QVERIFY(other.write("Yusufpasa", "baska").usable());
        // A second write to the same entry replaces the first, while the same entry name in the
        // other service keeps its own value.
        QVERIFY(store.write("Yusufpasa", "y-2").usable()); // replaces
        QCOMPARE(store.read("Yusufpasa").value, QString("y-2"));
        QCOMPARE(store.read("Lokman").value, QString("l-1"));
        QCOMPARE(other.read("Yusufpasa").value, QString("baska"));
        QCOMPARE(store.read("Meltem").state, SecretState::NotStored);
    }

    void emptyValueRemovesTheEntry()
    {
        const SecretStore store(uniqueKeyringService());
        QVERIFY(store.write("Emek", "gizli").usable());
        // Writing an empty QString reports Stored and deletes the entry, so the next read gives
        // NotStored.
        QCOMPARE(store.write("Emek", QString()).state, SecretState::Stored);
        QCOMPARE(store.read("Emek").state, SecretState::NotStored);
        QVERIFY(store.write("Lokman", "l").usable());
        QVERIFY(store.remove("Lokman").usable());
        QCOMPARE(store.read("Lokman").state, SecretState::NotStored);
    }

    void noSecretServiceOnTheBus()
    {
        // runKeyringChild starts this program again on a bus of the given kind and runs the named
        // slot of KeyringChildCases there; exit code 0 means all its checks passed, and its output
        // is shown otherwise.
        const ChildRun run = runKeyringChild(KeyringBus::NoSecretService, "noSecretService");
        QVERIFY2(run.exitCode == 0, qPrintable(run.output));
    }

    void keyringThatNeverAnswers()
    {
        const ChildRun run = runKeyringChild(KeyringBus::Frozen, "frozenKeyring");
        QVERIFY2(run.exitCode == 0, qPrintable(run.output));
    }
};

// Run as child processes, each on a bus of its own.
class KeyringChildCases : public QObject
{
    Q_OBJECT

private slots:
    void noSecretService()
    {
        const SecretStore store(uniqueKeyringService());
        const SecretResult read = store.read("Emek");
        QCOMPARE(read.state, SecretState::Unavailable);
        QVERIFY(!read.usable());
        QVERIFY(read.value.isEmpty());
        QVERIFY2(!read.detail.isEmpty(), "the keyring's own explanation is kept for the user");
        QCOMPARE(store.write("Emek", "gizli").state, SecretState::Unavailable);
        QCOMPARE(store.remove("Emek").state, SecretState::Unavailable);
        // A missing Secret Service does not mark the store unresponsive; that flag is kept for the
        // frozen case below.
        QVERIFY(!store.unresponsive());
    }

    void frozenKeyring()
    {
        // A short time-out keeps the test short; the program waits 10 s.
        const SecretStore store(uniqueKeyringService(), 1500ms);
        // This read waits out the 1500 ms time-out and then marks the store unresponsive.
        const SecretResult read = store.read("Emek");
        QCOMPARE(read.state, SecretState::Unavailable);
        QVERIFY(store.unresponsive());
        // The expected text carries the figure 1 for a time-out of 1500 ms.
        QCOMPARE(read.detail, QString::fromUtf8("Anahtar zinciri 1 saniye içinde yanıt vermedi."));
        // Later requests would queue behind the lost one: answered at once.
        QCOMPARE(store.write("Emek", "gizli").state, SecretState::Unavailable);
        QCOMPARE(store.read("Meltem").state, SecretState::Unavailable);
    }
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    KeyringChildCases child;
    // runKeyringChildCase yields an exit code only when this process was started as a child, so a
    // child runs its one case and never the parent's tests.
    if (const auto exitCode = runKeyringChildCase(argc, argv, &child))
        return *exitCode;
    TestSecretStore test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_secretstore.moc"
