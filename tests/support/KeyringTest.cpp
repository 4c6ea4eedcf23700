/*
 * Lets keyring tests check the session keyring and rerun one of their own test functions on a
 * broken bus. keyringUsable probes it under a fresh random service name. runKeyringChild starts
 * scripts/keyring-session.sh with the bus option, this executable, a marker option and the case
 * name. In that child, runKeyringChildCase sees the marker and runs just that function.
 */
#include "KeyringTest.h"

#include "platform/SecretStore.h"

#include <QCoreApplication>
#include <QProcess>
#include <QUuid>
#include <QtTest>

namespace {
const char childOption[] = "--keyring-child";
}

QString uniqueKeyringService()
{
    return QStringLiteral("MedrovaTest-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

bool keyringUsable(QString *why)
{
    const medrova::platform::SecretStore store(uniqueKeyringService());
    const auto written = store.write(QStringLiteral("Deneme"), QStringLiteral("değer"));
    const auto read = store.read(QStringLiteral("Deneme"));
    const auto removed = store.remove(QStringLiteral("Deneme"));
    // All three steps must work; the reason given is the write's detail, or the read's when the
    // write left none.
    if (written.state == medrova::platform::SecretState::Stored && read.value == QStringLiteral("değer")
        && removed.usable())
        return true;
    *why = QStringLiteral("the keyring cannot be used (%1); run the test through scripts/keyring-session.sh")
               .arg(written.detail.isEmpty() ? read.detail : written.detail);
    return false;
}

ChildRun runKeyringChild(KeyringBus bus, const QString &caseName)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStringLiteral(MEDROVA_SOURCE_DIR "/scripts/keyring-session.sh"),
                {bus == KeyringBus::NoSecretService ? QStringLiteral("--no-secret-service")
                                                    : QStringLiteral("--frozen-secret-service"),
                 QCoreApplication::applicationFilePath(), QString::fromLatin1(childOption), caseName});
    ChildRun run;
    // On a timeout the child is killed and exitCode stays -1.
    if (!child.waitForFinished(120000)) {
        child.kill();
        child.waitForFinished();
        run.output = QStringLiteral("child did not finish: ") + QString::fromLocal8Bit(child.readAll());
        return run;
    }
    run.output = QString::fromLocal8Bit(child.readAll());
    // A crashed child counts as -1, not as its exit code.
    run.exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    return run;
}

std::optional<int> runKeyringChildCase(int argc, char **argv, QObject *cases)
{
    if (argc < 3 || qstrcmp(argv[1], childOption) != 0)
        return std::nullopt;
    // qExec gets only the program name and the case name, so only that test function runs.
    return QTest::qExec(cases, QStringList{QString::fromLocal8Bit(argv[0]), QString::fromLocal8Bit(argv[2])});
}
