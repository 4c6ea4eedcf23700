#pragma once
// The invoice list's count of rows, taken in the background.
#include <QObject>
#include <QString>

namespace medrova::store {

// Counts a wholesaler's records on a connection of its own, in a thread of
// its own, so a large list shows its first screen before the count is done.
// A lock of another process is waited out here, off the screen's thread.
class InvoiceRowCounter : public QObject
{
    Q_OBJECT
public Q_SLOTS:
    void count(quint64 generation, const QString &path, int code);
Q_SIGNALS:
    void counted(quint64 generation, qint64 rows);
};

} // namespace medrova::store
