#pragma once
// Loreal's data-warehouse service: a login that answers with a code or a
// session identifier, the date range from the user, then one invoice
// request saved to "loreal.xml" in the program's folder and read with the
// Loreal reader under code 11. Every run logs in again.
#include "InvoiceDownloadChannel.h"
#include "LocalImportJobs.h"

#include "net/HttpClient.h"

namespace medrova::channels {

// The service's answer codes that refuse the program, with their messages;
// empty for any other value.
QString lorealRefusalMessage(const QString &answerValue);

class LorealJob final : public DocumentJob
{
    Q_OBJECT
public:
    LorealJob(const Wholesaler &wholesaler, ImportContext context, QObject *parent = nullptr);

    static QString scriptPath();

protected:
    void run() override;

private:
    void UpdateClientRequestDone(int errorCode);
    void LorealClientRequestDone(const DownloadResult &result);

    // The login, its answer kept in memory.
    net::HttpClient m_login;
    // The invoice request, its answer saved as a wholesaler's download is.
    InvoiceDownloadChannel m_invoices;
    QString m_baseUrl;
    QString m_pharmacyId;
};

} // namespace medrova::channels
