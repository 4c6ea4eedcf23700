/*
 * Implements the job's life: start() moves it from Created to Running once and runs run() inside
 * guarded(), while finish() moves it to Finished and emits finished() with the outcome the first
 * time only. cancel() marks the outcome and calls stop() before ending. guarded() turns an error
 * thrown before the end into a StandardError message and ends the job. Messages writes straight
 * into the outcome's message list.
 */
#include "ImportJob.h"

#include "platform/Error.h"

#include <exception>

using namespace Qt::Literals::StringLiterals;

namespace medrova::channels {

void ImportJob::Messages::information(const QString &text)
{
    m_out.append({JobMessage::Kind::Information, text});
}

void ImportJob::Messages::error(const QString &text)
{
    m_out.append({JobMessage::Kind::Error, text});
}

bool ImportJob::Messages::confirm(const QString &)
{
    // A question is answered no and nothing is added to the outcome.
    return false;
}

ImportJob::ImportJob(const Wholesaler &wholesaler, QObject *parent)
    : QObject(parent)
    , m_wholesaler(wholesaler)
{
    m_outcome.wholesalerCode = wholesaler.code;
}

ImportJob::~ImportJob() = default;

void ImportJob::start()
{
    // A second call, or a call after the end, returns here, so run() runs at most once.
    if (m_state != State::Created)
        return;
    m_state = State::Running;
    guarded([this] { run(); });
}

void ImportJob::cancel()
{
    if (!isRunning() || !canCancel())
        return;
    // Set before stop(), so that a stop() that ends the job itself still sends an outcome marked
    // cancelled.
    m_outcome.cancelled = true;
    guarded([this] { stop(); });
    // Returns at once when stop() has already ended the job.
    finish();
}

void ImportJob::finish()
{
    if (m_state == State::Finished)
        return;
    // The state changes before the emit, so that a slot calling cancel() or finish() again does
    // nothing.
    m_state = State::Finished;
    emit finished(m_outcome);
}

void ImportJob::guarded(const std::function<void()> &step)
{
    try {
        step();
    } catch (const std::exception &error) {
        // After the end the outcome has gone: the error goes on to the caller.
        if (m_state == State::Finished)
            throw;
        m_outcome.messages.append({JobMessage::Kind::StandardError, platform::messageOf(error)});
        finish();
    } catch (...) {
        if (m_state == State::Finished)
            throw;
        m_outcome.messages.append({JobMessage::Kind::StandardError, u"Beklenmeyen bir hata oluştu."_s});
        finish();
    }
}

} // namespace medrova::channels
