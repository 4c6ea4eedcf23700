#pragma once
// One run of one wholesaler's import branch. A job is started once, may
// report a status text and its progress while it works, and ends exactly
// once with finished(), whose outcome says what became of the run: invoices
// stored, messages for the user, or nothing. The outcome always names the
// wholesaler whose branch ran, and the job stores its records under that
// code whatever the selector shows by the time the document is read.
//
// A local branch (agent file, fixed file, picked file, library) does all its
// work inside start() and has finished when start() returns, unless another
// program holds the invoice table locked: then its invoices wait for the
// table without holding the window, with a status text and cancel(), and
// it ends later from the event loop (DocumentJob). A download
// returns from start() once its request is under way and ends later from
// the event loop: it reports started() with its status text, progress() in
// bytes (total -1 while the server has not said how many), and cancel()
// stops the transfer and removes the half-written file. A login service
// starts without a status text, asks its dialog when the login has
// answered, then reports statusChanged() with the text of its invoice
// request.
//
// Messages are not shown by the job: they travel in the outcome, in the
// order they arose, so whoever shows the status panel hides it first.
#include "WholesalerTable.h"

#include "platform/MessageSink.h"

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <functional>

namespace medrova::channels {

struct JobMessage
{
    enum class Kind {
        Information,  // MessageDialog
        Error,        // ErrorDialog (faulty documents)
        StandardError // the standard error box: an error no step of the job handled
    };
    Kind kind = Kind::Information;
    QString text; // "|" starts a new line

    bool operator==(const JobMessage &) const = default;
};

struct JobOutcome
{
    int wholesalerCode = 0;
    // Invoices stored under wholesalerCode (also those stored before an error).
    int storedInvoices = 0;
    QList<JobMessage> messages;
    // The run was stopped by cancel().
    bool cancelled = false;
    // The service refused the program for good: once the messages are
    // shown, the program ends through its normal close.
    bool closeProgram = false;

    // Nothing to tell: no invoice stored, no message.
    bool isNothing() const { return storedInvoices == 0 && messages.isEmpty(); }
};

class ImportJob : public QObject
{
    Q_OBJECT
public:
    explicit ImportJob(const Wholesaler &wholesaler, QObject *parent = nullptr);
    ~ImportJob() override;

    const Wholesaler &wholesaler() const { return m_wholesaler; }
    int wholesalerCode() const { return m_wholesaler.code; }

    bool isRunning() const { return m_state == State::Running; }
    bool isFinished() const { return m_state == State::Finished; }
    // Whether cancel() can stop this job while it runs.
    virtual bool canCancel() const { return false; }

    // Runs the branch; once only. An error it raises ends the job with the
    // error's message for the standard error box.
    void start();
    // Stops a running job that canCancel(): it ends through finished() with
    // `cancelled` set. Nothing happens otherwise.
    void cancel();

signals:
    // The work the user waits for begins: the status panel shows
    // `statusText`; an empty text: the job shows no panel.
    void started(const QString &statusText);
    // Later in the run: a new text for the panel; an empty text hides the
    // panel while the job waits (the busy cursor stays).
    void statusChanged(const QString &statusText);
    // `done` of `total` octets received; total -1 when not known.
    void progress(qint64 done, qint64 total);
    // Sent once; the job may be deleted from a slot connected to it only
    // with deleteLater().
    void finished(const medrova::channels::JobOutcome &outcome);

protected:
    // The branch's work. A local branch calls finish() before it returns
    // (or DocumentJob::readDocument() does, later when the table is locked);
    // an asynchronous one calls it from its events (through guarded()).
    virtual void run() = 0;
    // Stops the asynchronous work for cancel(); finish() follows from the
    // job itself or, when it does not, from cancel().
    virtual void stop() {}

    // Messages the job collects for its outcome; hand it to the readers.
    platform::MessageSink &messages() { return m_messages; }
    JobOutcome &outcome() { return m_outcome; }
    // Ends the job and sends finished() with the outcome; later calls do
    // nothing.
    void finish();
    // Runs `step`; an error it raises ends the job with that error.
    void guarded(const std::function<void()> &step);

private:
    class Messages final : public platform::MessageSink
    {
    public:
        explicit Messages(QList<JobMessage> &out)
            : m_out(out)
        {
        }
        void information(const QString &text) override;
        void error(const QString &text) override;
        // No job asks questions; a question would be answered "&Hayır".
        bool confirm(const QString &text) override;

    private:
        QList<JobMessage> &m_out;
    };

    enum class State { Created, Running, Finished };

    const Wholesaler m_wholesaler;
    JobOutcome m_outcome;
    Messages m_messages{m_outcome.messages};
    State m_state = State::Created;
};

} // namespace medrova::channels

Q_DECLARE_METATYPE(medrova::channels::JobOutcome)
