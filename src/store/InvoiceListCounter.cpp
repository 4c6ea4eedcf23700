#include "InvoiceListCounter.h"

#include "InvoiceListPager.h"
#include "SqliteFile.h"
#include "platform/Error.h"

#include <QElapsedTimer>
#include <QThread>

namespace medrova::store {

namespace {

// A lock of another process is waited out in steps this long, so that
// closing the list never waits long for the count; after the limit the list
// counts itself.
constexpr int CountLockStepMs = 100;
constexpr qint64 CountLockLimitMs = 60000;

} // namespace

void InvoiceRowCounter::count(quint64 generation, const QString &path, int code)
{
    qint64 rows = -1;
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        try {
            // Opened for each count: "Dosya Onar" may replace the file meanwhile.
            KeysetPager pager(path, CountLockStepMs);
            pager.setCode(code);
            rows = pager.countRows();
            break;
        } catch (const sqlite::EngineError &error) {
            if (!error.isLocked() || waited.elapsed() > CountLockLimitMs
                || QThread::currentThread()->isInterruptionRequested())
                break; // the model counts itself
        } catch (const platform::Error &) {
            break;
        }
    }
    Q_EMIT counted(generation, rows);
}

} // namespace medrova::store
