#include "LorealJob.h"

#include "DownloadForm.h"
#include "RequestTexts.h"
#include "net/HttpText.h"
#include "platform/Codepage1254.h"
#include "platform/SecretStore.h"
#include "platform/Settings.h"

#include <QFile>

using namespace Qt::Literals::StringLiterals;

namespace medrova::channels {

namespace {

QString encoded(const QString &value)
{
    return net::percentEncode1254(value);
}

} // namespace

QString lorealRefusalMessage(const QString &answerValue)
{
    static const QList<std::pair<QString, QString>> codes = {
        {u"100"_s, u"Hatalı şifre"_s},
        {u"101"_s, u"Hatalı kullanıcı adı"_s},
        {u"102"_s, u"Giriş işlemi yapılamadı"_s},
        {u"103"_s, u"Oturum süresi doldu veya giriş yapılmadı"_s},
        {u"200"_s, u"Gönderilen veri kaydedildi"_s},
        {u"201"_s, u"Gönderilen veri kaydedilemedi"_s},
    };
    // The whole value: a code followed by anything else is none.
    for (const auto &[code, message] : codes)
        if (answerValue == code)
            return message;
    return {};
}

LorealJob::LorealJob(const Wholesaler &wholesaler, ImportContext context, QObject *parent)
    : DocumentJob(wholesaler, std::move(context), parent)
    , m_invoices(DownloadForm{.clientName = u"LorealClient"_s}, this->context().programFolder, wholesaler.file,
                 wholesaler.failureMessage)
{
    m_login.setObjectName(u"UpdateClient"_s);
    // Queued: the dialog and the next request come outside the client's event.
    connect(
        &m_login, &net::HttpClient::requestFinished, this,
        [this](int errorCode) { guarded([&] { UpdateClientRequestDone(errorCode); }); }, Qt::QueuedConnection);
    connect(&m_invoices, &InvoiceDownloadChannel::progress, this, &ImportJob::progress);
    connect(&m_invoices, &InvoiceDownloadChannel::finished, this,
            [this](const DownloadResult &result) { guarded([&] { LorealClientRequestDone(result); }); });
}

QString LorealJob::scriptPath()
{
    return u"/triodatawarehouse/senddata.aspx"_s;
}

void LorealJob::run()
{
    platform::SecretStore ownSecrets;
    const platform::Settings settings(context().secrets ? *context().secrets : ownSecrets);
    // Checked before anything is asked: a missing server is said at once.
    m_baseUrl = serverBaseUrlOf(platform::SettingId::ServerLoreal, settings.read(platform::SettingId::ServerLoreal), 80);

    m_pharmacyId = settings.read(platform::SettingId::LorealEczaneNo);
    if (m_pharmacyId.isEmpty() && context().askText) {
        // Asked once, then kept in the settings.
        const std::optional<QString> entered =
            context().askText(u"Eczane Numarası"_s, u"Eczane Numaranızı Giriniz"_s, QString());
        // Cancel, or no number: nothing to log in with.
        if (!entered || entered->trimmed().isEmpty()) {
            finish();
            return;
        }
        m_pharmacyId = entered->trimmed();
        settings.write(platform::SettingId::LorealEczaneNo, m_pharmacyId);
    }
    // The program's account; the defaults when nothing else is set or the
    // keyring cannot be used.
    const QString user = settings.read(platform::SettingId::LorealKullanici);
    const QString password = settings.read(platform::SettingId::LorealSifre);

    emit started(QString()); // no status panel for the login
    m_login.get(m_baseUrl + scriptPath() + u"?T=GET&CMD=in&V="_s + encoded(m_pharmacyId) + u"&USER="_s
                + encoded(user) + u"&PWD="_s + encoded(password));
}

void LorealJob::UpdateClientRequestDone(int errorCode)
{
    // A failed login, or an answer that is none, ends silently.
    const QString text = errorCode == 0 ? platform::decode1254(m_login.body()) : QString();
    if (!text.contains(u"RETID="_s)) {
        finish();
        return;
    }
    const QString value = text.mid(6);
    if (const QString refusal = lorealRefusalMessage(value); !refusal.isEmpty()) {
        messages().information(refusal);
        outcome().closeProgram = true;
        finish();
        return;
    }

    std::optional<std::pair<QDate, QDate>> dates;
    if (context().askLorealDates)
        dates = context().askLorealDates(QDate::currentDate());
    if (!dates) {
        finish();
        return;
    }
    emit statusChanged(wholesaler().statusText);
    m_invoices.start(m_baseUrl + scriptPath() + u"?T=GET&CMD=getinvoice&RETID="_s + encoded(value) + u"&V="_s
                     + encoded(m_pharmacyId) + u"&BeginDate="_s + encoded(DottedDate(dates->first))
                     + u"&EndDate="_s + encoded(DottedDate(dates->second)) + u"&isTest=1"_s);
    setDownload(&m_invoices);
}

void LorealJob::LorealClientRequestDone(const DownloadResult &result)
{
    setDownload(nullptr);
    switch (result.ending) {
    case DownloadResult::Ending::Document: {
        QFile answer(result.file);
        QByteArray head;
        if (answer.open(QIODevice::ReadOnly))
            head = answer.read(16);
        answer.close();
        if (head.startsWith("RETID=302")) {
            messages().information(u"Fatura Bulunamadı!"_s);
            break;
        }
        // Kept until the next request replaces it.
        readDocument(result.file); // ends the job
        return;
    }
    case DownloadResult::Ending::NoDocument: // "Fatura Dosyası Bulunamadı!"
    case DownloadResult::Ending::Failed:     // "Fatura Dosyası Lorealden Alınamadı!"
        messages().information(result.message);
        break;
    case DownloadResult::Ending::Cancelled:
        outcome().cancelled = true;
        break;
    }
    finish();
}

} // namespace medrova::channels
