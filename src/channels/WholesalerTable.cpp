/*
 * Holds the table of wholesaler rows and the lookups built on it. makeTable builds the rows once,
 * and each one takes its reader rules from small builders that start from a shared base.
 * wholesalers() keeps the only copy. The selector functions treat the row's position as the item
 * index, and hostNameList indexes by code, so both depend on how the rows are ordered and
 * numbered. Every function only reads the table, which never changes once it is built.
 */
#include "WholesalerTable.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace medrova::channels {

namespace {

using documents::CommonReaderRules;
using platform::SettingId;
using documents::DocumentLayout;
using documents::InvoiceNumberSource;

// The name is shared by the three AgentFile rows (codes 4, 9 and 10), each of which looks for it
// in its own agent's folder. fileNotFound is shared by the rows whose document is local or comes
// from the library (4, 5, 8, 9 and 10).
const QString agentFileName = u"e-fatura.xml"_s;
const QString fileNotFound = u"Fatura Dosyası Bulunamadı!"_s;

// Most wholesalers' documents carry no usable invoice type.
CommonReaderRules normalType()
{
    // The rules start default-constructed and only the invoice type is set, so every other field
    // keeps the default of CommonReaderRules.
    CommonReaderRules rules;
    rules.invoiceType = u"NORMAL"_s;
    return rules;
}

// galenosRules and emekRules each start from a copy of normalType() and change fields on that
// copy, so the base invoice type is set in one place.
CommonReaderRules galenosRules()
{
    CommonReaderRules rules = normalType();
    rules.invoiceNumber = InvoiceNumberSource::Takipno;
    return rules;
}

CommonReaderRules emekRules()
{
    CommonReaderRules rules = normalType();
    rules.company = u"Emek Ecza Deposu"_s;
    rules.invoiceNumber = InvoiceNumberSource::Faturano;
    rules.compactDates = true;
    rules.pharmacistPriceFromWholesalerPrice = true;
    rules.reportEmptyDocument = true;
    return rules;
}

QList<Wholesaler> makeTable()
{
    // The rows are listed in code order, 4 through 15, with no gap. That is what makes selector
    // item i the row of code i + 4. Rows that omit readerRules (codes 8, 11 and 12) keep a
    // default-constructed CommonReaderRules instead of normalType(), and code 12 has no
    // failureMessage, so it stays empty.
    return {
        {.code = 4,
         .selectorText = u"Selçuk Ecza Deposu Fatura Aktarımı"_s,
         .hostName = u"Selçuk Ecza Deposu"_s,
         .source = SourceKind::AgentFile,
         .registryKey = u"e-selcuk"_s,
         .file = agentFileName,
         .afterReading = AfterReading::Consume,
         .failureMessage = fileNotFound,
         .readerRules = normalType()},
        {.code = 5,
         .selectorText = u"Galenos Ecza Deposu Fatura Aktarımı"_s,
         .hostName = u"Galenos Ecza Deposu"_s,
         .source = SourceKind::Library,
         .afterReading = AfterReading::Consume,
         .failureMessage = fileNotFound,
         .readerRules = galenosRules()},
        {.code = 6,
         .selectorText = u"Dilek Ecza Deposu Fatura Aktarımı"_s,
         .hostName = u"Dilek Ecza Deposu"_s,
         .source = SourceKind::HttpDownload,
         .file = u"dilek.xml"_s,
         .afterReading = AfterReading::Delete,
         .failureMessage = u"Fatura Dosyası Dilek Ecza Deposundan Alınamadı!"_s,
         .statusText = u"Dilek Ecza Deposu Bağlantısı Yapılıyor!"_s,
         .settingsSection = u"Dilek"_s,
         .dialog = SourceDialog::TaxNumber,
         .download = {.clientName = u"DilekClient"_s,
                      .servers = {SettingId::ServerDilek},
                      .requestParts = {u"/dilek/xmlfiles/"_s, u".xml"_s}},
         .readerRules = normalType()},
        {.code = 7,
         .selectorText = u"Emek Ecza Deposu Fatura Aktarımı"_s,
         .hostName = u"Emek Ecza Deposu"_s,
         .source = SourceKind::HttpDownload,
         .file = u"emek.xml"_s,
         .afterReading = AfterReading::Delete,
         .failureMessage = u"Fatura Dosyası Emek Ecza Deposundan Alınamadı!"_s,
         .statusText = u"Emek Ecza Deposu Bağlantısı Yapılıyor!"_s,
         .settingsSection = u"Emek"_s,
         .dialog = SourceDialog::EmekConnection,
         .download = {.clientName = u"EmekClient"_s,
                      // Anadolu first, the central (Avrupa) server second.
                      .servers = {SettingId::ServerEmekAnadolu, SettingId::ServerEmekAvrupa},
                      .port = 8800,
                      .requestParts = {u"/boyut.eft?eczanekodu="_s, u"&onay="_s, u"&tarih="_s, QString()}},
         .readerRules = emekRules()},
        {.code = 8,
         .selectorText = u"Vet-iş Ecza Deposu Fatura Aktarımı"_s,
         .hostName = u"Vet-iş Ecza Deposu"_s,
         .source = SourceKind::FixedFile,
         .file = u"c:\\vetis\\efatura.xml"_s,
         .afterReading = AfterReading::Consume,
         .failureMessage = fileNotFound},
        {.code = 9,
         .selectorText = u"Nevzat Ecza Deposu Fatura Aktarımı"_s,
         .hostName = u"Nevzat Ecza Deposu"_s,
         .source = SourceKind::AgentFile,
         .registryKey = u"e-nevzat"_s,
         .file = agentFileName,
         .afterReading = AfterReading::Consume,
         .failureMessage = fileNotFound,
         .failureNamesPath = true,
         .readerRules = normalType()},
        // Vetilpa's invoices come through the e-Depo agent.
        {.code = 10,
         .selectorText = u"Vetilpa Ecza Deposu Fatura Aktarımı"_s,
         .hostName = u"Vetilpa Ecza Deposu"_s,
         .source = SourceKind::AgentFile,
         .registryKey = u"e-Depo"_s,
         .file = agentFileName,
         .afterReading = AfterReading::Consume,
         .failureMessage = fileNotFound,
         .failureNamesPath = true,
         .readerRules = normalType()},
        {.code = 11,
         .selectorText = u"Loreal Fatura Aktarımı"_s,
         .hostName = u"Loreal Ecza Deposu"_s,
         .source = SourceKind::LoginService,
         .file = u"loreal.xml"_s,
         .afterReading = AfterReading::Keep,
         .failureMessage = u"Fatura Dosyası Lorealden Alınamadı!"_s,
         .statusText = u"Loreal Bağlantısı Yapılıyor!"_s,
         .settingsSection = u"Loreal"_s,
         .dialog = SourceDialog::LorealDateRange,
         .layout = DocumentLayout::Loreal},
        {.code = 12,
         .selectorText = u"Çınar Ecza Deposu Fatura Aktarımı"_s,
         .hostName = u"Çınar Ecza Deposu"_s,
         .source = SourceKind::PickedFile,
         .afterReading = AfterReading::Keep,
         .dialog = SourceDialog::FilePicker,
         .dialogCaption = u"Koç Ecza Deposu Fatura Dosyasını Seçiniz"_s},
        {.code = 13,
         .selectorText = u"Yusufpaşa Ecza Deposu"_s,
         .hostName = u"Yusufpaşa Ecza Deposu"_s,
         .source = SourceKind::HttpDownload,
         .file = u"ypasa.xml"_s,
         .afterReading = AfterReading::Keep,
         .failureMessage = u"Fatura Dosyası YusufPaşa Ecza Deposundan Alınamadı!"_s,
         .statusText = u"Yusuf Paşa Bağlantısı Yapılıyor!"_s,
         .settingsSection = u"Yusufpasa"_s,
         .dialog = SourceDialog::CustomerDateRange,
         .dialogCaption = u"Yusufpaşa Ecza Deposu"_s,
         .staleFileDeleted = true,
         .download = {.clientName = u"YPasaClient"_s,
                      .servers = {SettingId::ServerYusufpasa},
                      .requestParts = {u"/Servis/fatura/Default.aspx?CustomerUserName="_s, u"&CustomerPassword="_s,
                                       u"&FirstDate="_s, u"&LastDate="_s, QString()}}},
        {.code = 14,
         .selectorText = u"Meltem Ecza Deposu"_s,
         .hostName = u"Meltem Ecza Deposu"_s,
         .source = SourceKind::HttpDownload,
         .file = u"meltem.xml"_s,
         .afterReading = AfterReading::Delete,
         .failureMessage = u"Fatura Dosyası Meltem Ecza Deposundan Alınamadı!"_s,
         .statusText = u"Meltem Ecza Deposu Bağlantısı Yapılıyor!"_s,
         .settingsSection = u"Meltem"_s,
         .dialog = SourceDialog::CustomerDateRange,
         .sendsApprovalCode = true,
         .download = {.clientName = u"MeltemClient"_s,
                      .servers = {SettingId::ServerMeltem},
                      .requestParts = {u"/e-ticaret/efatura/EfaturaAuto.aspx?ck="_s, u"&pw="_s, u"&t1="_s,
                                       u"&t2="_s, QString()}}},
        {.code = 15,
         .selectorText = u"Lokman Ecza Deposu"_s,
         .hostName = u"Lokman Ecza Deposu"_s,
         .source = SourceKind::HttpDownload,
         .file = u"lokman.xml"_s,
         .afterReading = AfterReading::Keep,
         .failureMessage = u"Fatura Dosyası Lokman Ecza Deposundan Alınamadı!"_s,
         .statusText = u"Lokman Bağlantısı Yapılıyor!"_s,
         .settingsSection = u"Lokman"_s,
         .dialog = SourceDialog::CustomerDateRange,
         .dialogCaption = u"Lokman Ecza Deposu"_s,
         .staleFileDeleted = true,
         .download = {.clientName = u"LokmanClient"_s,
                      .servers = {SettingId::ServerLokman},
                      .requestParts = {u"/Default.aspx?CustomerUserName="_s, u"&CustomerPassword="_s,
                                       u"&FirstDate="_s, u"&LastDate="_s, QString()},
                      .followsRedirects = false,
                      .extraHeaders = {QByteArrayLiteral("Accept-Language: tr"),
                                       QByteArrayLiteral("Connection: Keep-Alive")},
                      .followsMovedItself = true}},
    };
}

} // namespace

const QList<Wholesaler> &wholesalers()
{
    // A function-local static is built on the first call, and C++ makes that first build
    // thread-safe. Because the table is const and lives until the program ends, the references and
    // pointers the other functions return stay valid the whole time.
    static const QList<Wholesaler> table = makeTable();
    return table;
}

const Wholesaler *findWholesaler(int code)
{
    // A linear scan over the rows in which the first match wins. If a code appeared twice, it
    // would always resolve to its earlier row.
    for (const Wholesaler &row : wholesalers())
        if (row.code == code)
            return &row;
    return nullptr;
}

QStringList selectorTexts()
{
    // The texts follow the table's order, so text i here belongs to the same row as
    // codeOfSelectorItem(i).
    QStringList texts;
    for (const Wholesaler &row : wholesalers())
        texts << row.selectorText;
    return texts;
}

std::optional<int> codeOfSelectorItem(int index)
{
    // With twelve rows, an index of -1 or of 12 and above gives nothing, and no row is touched.
    if (index < 0 || index >= wholesalers().size())
        return std::nullopt;
    // Example: index 0 gives 4 and index 11 gives 15, because the rows are in code order.
    return wholesalers().at(index).code;
}

int selectorItemOfCode(int code)
{
    const QList<Wholesaler> &rows = wholesalers();
    // Returns the row's position, not code minus 4. Example: code 7 gives 3, and code 3 has no
    // row, so the loop ends and the result is -1.
    for (qsizetype i = 0; i < rows.size(); ++i)
        if (rows.at(i).code == code)
            return int(i);
    return -1;
}

QStringList hostNameList()
{
    // The host program's own wholesalers, codes 0 to 3; none is fetched here.
    const QStringList hostOnly = {u"Hedef Ecza Deposu"_s, u"İzmir Ecza Koop."_s, u"İstanbul Ecza Koop."_s,
                                  u"Bursa Ecza Koop."_s};
    // The count starts at the four host-only names and grows to the highest row code plus one.
    // With codes up to 15 it comes to 16.
    qsizetype count = hostOnly.size();
    for (const Wholesaler &row : wholesalers())
        count = std::max(count, qsizetype(row.code) + 1);
    // The list starts as count empty strings, so any code in range that has no row stays an empty
    // line.
    QStringList names(count);
    std::copy(hostOnly.begin(), hostOnly.end(), names.begin());
    // Rows write by their code after the host names are copied in. A row whose code fell in 0-3
    // would therefore replace that host name.
    for (const Wholesaler &row : wholesalers())
        names[row.code] = row.hostName;
    return names;
}

QStringList agentRegistryKeys()
{
    QStringList keys;
    for (const Wholesaler &row : wholesalers())
        if (row.source == SourceKind::AgentFile && !keys.contains(row.registryKey))
            keys << row.registryKey;
    return keys;
}

} // namespace medrova::channels
