#include "SecretStore.h"

#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <qt6keychain/keychain.h>

#include <algorithm>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace medrova::platform {

namespace {

// Decided on the keyring's code, never on its text (which comes from
// libsecret, D-Bus or Windows, in any language).
SecretState stateOf(QKeychain::Error error)
{
    switch (error) {
    case QKeychain::NoError:
        return SecretState::Stored;
    case QKeychain::EntryNotFound:
        return SecretState::NotStored;
    case QKeychain::AccessDeniedByUser:
    case QKeychain::AccessDenied:
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
    // The Secret Service backend reports a missing service, a missing or
    // locked collection and a prompt it cannot show all as OtherError.
    case QKeychain::OtherError:
        return SecretState::Unavailable;
    case QKeychain::CouldNotDeleteEntry:
        break;
    }
    return SecretState::Failed;
}

QString timeoutDetail(std::chrono::milliseconds timeout)
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout).count();
    return u"Anahtar zinciri %1 saniye içinde yanıt vermedi."_s.arg(std::max<qint64>(seconds, 1));
}

} // namespace

SecretStore::SecretStore(QString service, std::chrono::milliseconds timeout)
    : m_service(std::move(service))
    , m_timeout(timeout)
{
}

SecretResult SecretStore::read(const QString &entry) const
{
    return run(Operation::Read, entry, QString());
}

SecretResult SecretStore::write(const QString &entry, const QString &value) const
{
    if (value.isEmpty())
        return remove(entry);
    return run(Operation::Write, entry, value);
}

SecretResult SecretStore::remove(const QString &entry) const
{
    return run(Operation::Remove, entry, QString());
}

SecretResult SecretStore::run(Operation operation, const QString &entry, const QString &value) const
{
    if (m_unresponsive)
        return {SecretState::Unavailable, QString(), timeoutDetail(m_timeout)};

    QKeychain::Job *job = nullptr;
    switch (operation) {
    case Operation::Read:
        job = new QKeychain::ReadPasswordJob(m_service);
        break;
    case Operation::Write: {
        auto *write = new QKeychain::WritePasswordJob(m_service);
        write->setTextData(value);
        job = write;
        break;
    }
    case Operation::Remove:
        job = new QKeychain::DeletePasswordJob(m_service);
        break;
    }
    job->setKey(entry);
    job->setInsecureFallback(false); // never a clear-text file in place of the keyring
    // The job deletes itself once it has finished, also when that is after
    // our time-out; its answer then goes nowhere, because the receiver below
    // is gone by then.
    job->setAutoDelete(true);

    std::optional<SecretResult> result;
    QEventLoop loop;
    QObject receiver;
    QObject::connect(job, &QKeychain::Job::finished, &receiver, [&](QKeychain::Job *finished) {
        SecretResult answer;
        answer.state = stateOf(finished->error());
        if (answer.state == SecretState::Unavailable || answer.state == SecretState::Failed)
            answer.detail = finished->errorString();
        if (operation == Operation::Read && answer.state == SecretState::Stored)
            answer.value = static_cast<QKeychain::ReadPasswordJob *>(finished)->textData();
        // Removing what is not there leaves the wanted state.
        if (operation == Operation::Remove && answer.state == SecretState::NotStored)
            answer.state = SecretState::Stored;
        result = answer;
        loop.quit();
    });
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(m_timeout);
    job->start();
    // The answer may come at once (a job that fails to start).
    if (!result)
        loop.exec(QEventLoop::ExcludeUserInputEvents);

    if (!result) {
        m_unresponsive = true;
        return {SecretState::Unavailable, QString(), timeoutDetail(m_timeout)};
    }
    return *result;
}

} // namespace medrova::platform
