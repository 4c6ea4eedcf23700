// A small program that updates itself exactly as Medrova's window does: at
// its start it removes a left-over companion, tells a companion that started
// it that it runs, then runs the self-update (the same runner, client, state
// machine, companion and hand-over) with the server of "[Sunucular]
// Guncelleme". Built twice with different keys (PROGRAM_KEY). Each start and
// its outcome are noted in "e2e.log" beside the executable.
#include "app/UpdateRunner.h"
#include "platform/Error.h"
#include "platform/SecretStore.h"
#include "platform/Settings.h"
#include "update/CompanionStart.h"
#include "update/StartupFiles.h"
#include "update/UpdateHandshake.h"
#include "update/UpdateKey.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTimer>

using namespace medrova;

namespace {

void note(const QByteArray &line)
{
    QFile log(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("e2e.log")));
    if (log.open(QIODevice::Append))
        log.write(QByteArray(PROGRAM_KEY) + ' ' + line + '\n');
}

QByteArray stateName(update::UpdateState state)
{
    switch (state) {
    case update::UpdateState::Current:
        return "Current";
    case update::UpdateState::HandingOver:
        return "HandingOver";
    case update::UpdateState::Failed:
        return "Failed";
    case update::UpdateState::NotChecked:
        return "NotChecked";
    default:
        return "Other";
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QString folder = QCoreApplication::applicationDirPath() + u'/';
    update::StartupFiles(folder).removeLeftOverCompanion();
    const bool confirmed = update::announceUpdateStarted();
    const bool rolledBack = update::takeRolledBackNotice();
    note(QByteArray("started") + (confirmed ? " confirmed" : "") + (rolledBack ? " rolled-back" : ""));

    platform::SecretStore secrets;
    update::SelfUpdateSettings settings;
    settings.server = platform::Settings(secrets).read(platform::SettingId::ServerUpdate).trimmed();
    settings.CompactVersion = QStringLiteral(PROGRAM_KEY);
    settings.WindowCaption = QStringLiteral("Medrova");
    settings.publicKey = update::releasePublicKey();
    settings.afterRolledBackUpdate = rolledBack;

    app::UpdateWindowSide side;
    side.setCaption = [](const QString &caption) { note("caption " + caption.toUtf8()); };
    side.showDownloadPanel = [](const QString &, qint64) {};
    side.downloadProgress = [](qint64) {};
    side.hideDownloadPanel = [] {};
    side.showError = [](const QString &message) { note("error " + message.toUtf8()); };
    side.handOver = [folder](const QString &file, const QByteArray &sha256) {
        update::startCompanion(folder, update::handOverFromThisProcess(file, sha256));
    };
    side.finished = [&application](update::UpdateState state) {
        note("ended " + stateName(state));
        QTimer::singleShot(0, &application, &QCoreApplication::quit);
    };
    app::UpdateRunner runner(settings, {}, side);
    QTimer::singleShot(0, &runner, &app::UpdateRunner::start);
    return application.exec();
}
