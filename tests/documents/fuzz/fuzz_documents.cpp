// Fuzz target for the invoice documents: the helpers, the cleaning and
// parsing of files, and both readers against a real table. The first byte
// chooses what the rest of the input feeds.
#include "FuzzCheck.h"
#include "RecordingMessages.h"
#include "documents/DateValue.h"
#include "documents/InvoiceFileText.h"
#include "documents/InvoiceReaders.h"
#include "documents/InvoiceXml.h"
#include "documents/TextHelpers.h"
#include "platform/Error.h"
#include "platform/RegionalSettings.h"
#include "store/InvoiceTable.h"
#include "store/InvoiceTableSink.h"

#include <QCoreApplication>
#include <QFile>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

using namespace medrova::platform;
using namespace medrova::documents;
using namespace medrova::store;
using namespace Qt::Literals::StringLiterals;

namespace {

// A table in a RAM folder when there is one, so commits cost no disk syncs;
// made afresh every few thousand runs so it does not grow without end.
class TableHolder
{
public:
    // Qt SQL's own registry must outlive this holder: touching it first makes
    // it be destroyed after the holder at exit.
    TableHolder() { QSqlDatabase::contains(u"medrova.fuzz"_s); }

    InvoiceTable &table()
    {
        if (!m_table || ++m_runs % 5000 == 0) {
            m_table.reset();
            m_dir = std::make_unique<QTemporaryDir>(fuzzScratchTemplate(u"medrova-fuzz"_s));
            CreateInvoiceTable(m_dir->path());
            m_table = std::make_unique<InvoiceTable>();
            m_table->setFolder(m_dir->path());
            m_table->open();
        }
        return *m_table;
    }
    QString documentPath() const { return m_dir->filePath(u"fatura.xml"_s); }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<InvoiceTable> m_table;
    int m_runs = 0;
};

TableHolder &tables()
{
    static TableHolder holder;
    return holder;
}

void fuzzHelpers(QByteArrayView bytes, const RegionalSettings &regional)
{
    const QString text = QString::fromUtf8(bytes);
    const double amount = ParseAmount(text);
    fuzzRequire(amount >= 0 && std::isfinite(amount), "ParseAmount gives a finite amount >= 0");
    fuzzRequire(DigitsOnly(text).size() <= text.size(), "DigitsOnly only removes");
    fuzzRequire(LocalizeDecimalText(text, regional).size() == text.size(), "LocalizeDecimalText keeps the length");
    const QString dmy = CompactDateToDmy(text);
    fuzzRequire(text.size() == 8 ? dmy.size() == 10 : dmy == text, "CompactDateToDmy");
    parseLocaleNumber(text, regional);
    parseCurrencyUnits(text, regional);
    parseShortDate(text, regional);

    // Written in the general form, an amount reads back to 15 digits.
    const QString general = formatGeneralDecimal(amount, regional);
    const std::optional<double> back = parseLocaleNumber(general, regional);
    fuzzRequire(back.has_value(), "general form reads back");
    fuzzRequire(std::fabs(*back - amount) <= std::fabs(amount) * 1e-14, "general form keeps 15 digits");

    // Raw doubles, NaN and infinities included.
    if (bytes.size() >= 8) {
        double value;
        std::memcpy(&value, bytes.data(), sizeof value);
        formatGeneralDecimal(value, regional);
        formatAmountGrouped(value, regional);
        formatAmountPlain(value, regional);
        formatShortDate(value, regional);
        try {
            SetDatePart(QChar(char16_t(bytes[0])), int(static_cast<unsigned char>(bytes[1])) - 8, value);
        } catch (const Error &) {
        }
    }
    const auto today = [] { return QDate(2009, 6, 10); };
    const double due = ComputeAverageDue(text.split(u'\n'), regional, today);
    fuzzRequire(!std::isnan(due), "average due date is a number");
}

void fuzzParsing(QByteArrayView bytes)
{
    CleanedInvoiceText cleaned = cleanInvoiceText(bytes);
    if (cleaned.errorMarker)
        return;
    try {
        const InvoiceXmlDocument document(takeUtf8ForParsing(cleaned));
        std::string text;
        appendText(document.root(), false, text);
    } catch (const Error &) {
    }
}

// Every combination of the common layout's per-wholesaler rules, chosen by
// the bits of `variant`.
CommonReaderRules rulesOf(int variant)
{
    CommonReaderRules rules;
    rules.invoiceNumber = InvoiceNumberSource(variant % 3);
    if (variant & 1)
        rules.company = u"Emek Ecza Deposu"_s;
    if (variant & 2)
        rules.invoiceType = u"NORMAL"_s;
    rules.compactDates = variant & 4;
    rules.pharmacistPriceFromWholesalerPrice = variant & 8;
    rules.reportEmptyDocument = variant & 16;
    return rules;
}

void fuzzReader(QByteArrayView bytes, int code, int variant)
{
    TableHolder &holder = tables();
    InvoiceTable &table = holder.table();
    QFile file(holder.documentPath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        abort();
    file.write(bytes.data(), bytes.size());
    file.close();
    RecordingMessages messages;
    const RegionalSettings regional = code % 2 ? RegionalSettings::pointDecimal() : RegionalSettings::turkish();
    InvoiceTableSink sink(table);
    const ImportOutcome outcome = code == 11 ? ReadLorealInvoiceXml(file.fileName(), sink, messages, regional)
                                             : ReadCommonInvoiceXml(file.fileName(), code, rulesOf(variant), sink,
                                                                    messages, regional);
    fuzzRequire(outcome.storedInvoices >= 0, "stored count");
    // A read shows exactly the one message its outcome stands for, and none when it went through.
    QStringList expected;
    if (outcome.status == ImportOutcome::Status::NoInvoices)
        expected << noInvoicesMessage();
    else if (outcome.status == ImportOutcome::Status::Faulty || outcome.status == ImportOutcome::Status::StoreFailed)
        expected << faultyDocumentMessage();
    fuzzRequire(messages.errors == expected, "the outcome's message and no other");
    fuzzRequire(messages.informations.isEmpty() && messages.questions.isEmpty(), "readers only report errors");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication application(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::optional<FuzzInput> input = splitFuzzInput(data, size);
    if (!input)
        return 0;
    const unsigned selector = input->selector;
    const QByteArrayView body = input->body;
    switch (selector % 4) {
    case 0:
        fuzzHelpers(body, selector & 4 ? RegionalSettings::pointDecimal() : RegionalSettings::turkish());
        break;
    case 1:
        fuzzParsing(body);
        break;
    case 2:
        // every code, 11 being Loreal, and every set of rules
        fuzzReader(body, 4 + int(selector / 4) % 12, int(selector / 4));
        break;
    default:
        fuzzReader(body, 11, 0);
        break;
    }
    return 0;
}
