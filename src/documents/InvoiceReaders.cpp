/*
 * Imports invoice XML documents into a sink in two layouts. importDocument runs the shared
 * sequence: it reads and cleans the file, starts writing the cleaned text back on a worker thread,
 * and parses the UTF-8 text. A layout reader then turns each invoice element into an InvoiceRecord
 * passed to the sink, after which the write is awaited and the sink committed. Each record's due
 * plan and drug list are built as pipe-separated memo lines ending in CR LF. Any exception ends in
 * endWithError, which decides between keeping and rolling back what was stored.
 */
#include "InvoiceReaders.h"

#include "InvoiceFileText.h"
#include "InvoiceSink.h"
#include "InvoiceXml.h"
#include "TextHelpers.h"
#include "platform/Error.h"
#include "platform/MessageSink.h"
#include "platform/RegionalSettings.h"
#include "platform/WindowsPath.h"

#include <array>
#include <cstring>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <system_error>

using namespace Qt::Literals::StringLiterals;

namespace medrova::documents {

using platform::Error;
using platform::MessageSink;
using platform::RegionalSettings;

namespace {

// The vornType given to every record read in the Loreal layout.
constexpr int LorealCode = 11;

QString fromUtf8(const std::string &text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

void appendUtf8(std::string &out, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    out.append(bytes.constData(), size_t(bytes.size()));
}

void endField(std::string &line)
{
    line += '|';
}

void endLine(std::string &memo)
{
    memo += "\r\n";
}

// Upper-cases a to z only, as the invoice type rule asks.
std::string upperAscii(std::string text)
{
    // Bytes outside a to z, including every byte of a multi-byte UTF-8 letter, are left alone, so
    // the text stays valid UTF-8.
    for (char &c : text)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return text;
}

// Writes the cleaned file back on a worker thread while the reader parses
// and stores the same text; the reader commits only once the write has
// succeeded. The worker is always joined before the reader returns.
class BackgroundWrite
{
public:
    BackgroundWrite(const QString &hostFile, const QByteArray &bytes)
    {
        try {
            // Path and bytes are captured by value, so the task does not depend on the caller's
            // objects. A failure is returned as a message instead of thrown, so get() only ever
            // returns.
            m_result = std::async(std::launch::async, [hostFile, bytes = QByteArray(bytes)]() mutable {
                QString problem;
                try {
                    writeCleanInvoiceFile(hostFile, bytes);
                } catch (const Error &error) {
                    problem = error.message();
                }
                bytes = QByteArray(); // not kept until the reader ends
                return problem;
            });
        } catch (const std::system_error &) {
            // No thread to be had: write it now.
            try {
                // std::async reports a thread that cannot be started with std::system_error; the
                // write then runs synchronously and its outcome is stored the same way.
                writeCleanInvoiceFile(hostFile, bytes);
            } catch (const Error &error) {
                m_problem = error.message();
            }
        }
    }
    BackgroundWrite(const BackgroundWrite &) = delete;
    BackgroundWrite &operator=(const BackgroundWrite &) = delete;
    // Waiting here means that an early return or an exception in the reader never leaves the write
    // running.
    ~BackgroundWrite() { succeeded(); }

    // Waits for the write.
    bool succeeded()
    {
        // get() can be called only once; afterwards the future is invalid and the stored problem
        // answers every later call.
        if (m_result.valid())
            m_problem = m_result.get();
        // A null problem means success; both the constructor and the worker leave it null unless
        // an Error was caught.
        return m_problem.isNull();
    }

    // Waits for the write and throws its error.
    void finish()
    {
        if (!succeeded())
            throw Error(m_problem);
    }

    // Waits for the write; its error, null when it succeeded.
    QString problem()
    {
        succeeded();
        return m_problem;
    }

private:
    std::future<QString> m_result;
    QString m_problem;
};

// What a layout's reader tells the shared import routine.
enum class DocumentResult { Read, NoInvoicesReported };

using StoreFunction = std::function<void(InvoiceRecord)>;
using LayoutReader = std::function<DocumentResult(pugi::xml_node root, const StoreFunction &store)>;

// The steps both readers share: cleaning, parsing, storing, reporting.
ImportOutcome importDocument(const QString &fileName, InvoiceSink &store, MessageSink &messages,
                             const LayoutReader &readLayout)
{
    ImportOutcome outcome;
    // Stays empty until the file has been read, so an error before that point is handled as if the
    // write had succeeded.
    std::optional<BackgroundWrite> writeBack;
    // Set while the sink writes: an error then is the table's, not the document's.
    bool storing = false;
    const auto endWithError = [&](const QString &problem) {
        // Invoices stored before the error stay, unless the cleaned file could
        // not be written back: that comes first and stores nothing. The
        // message is shown after the commit, so no write lock is held while
        // it is open.
        const bool written = !writeBack || writeBack->succeeded();
        outcome.storedInvoices = written ? store.commitAfterError() : store.rollback();
        // A store error or a failed write-back gives StoreFailed with its message; any other error
        // is the document's fault and gives Faulty. The faulty document message is shown in every
        // case.
        if (storing || !written) {
            outcome.status = ImportOutcome::Status::StoreFailed;
            outcome.storeProblem = written ? problem : writeBack->problem();
        } else {
            outcome.status = ImportOutcome::Status::Faulty;
        }
        messages.error(faultyDocumentMessage());
    };
    try {
        const QString hostFile = platform::hostPath(fileName);
        // The marker case has already been reported by readCleanInvoiceFile; nothing is stored or
        // written.
        std::optional<CleanedInvoiceText> cleaned = readCleanInvoiceFile(hostFile, messages);
        if (!cleaned) {
            outcome.status = ImportOutcome::Status::NoInvoices;
            return outcome;
        }
        // Started before parsing, so the write runs alongside the parse and the storing.
        writeBack.emplace(hostFile, cleaned->bytes);
        // takeUtf8ForParsing empties cleaned->bytes; the worker writes from its own captured copy.
        const InvoiceXmlDocument document(takeUtf8ForParsing(*cleaned));
        const DocumentResult result = readLayout(document.root(), [&store, &storing](InvoiceRecord record) {
            storing = true;
            store.put(std::move(record));
            storing = false;
        });
        // The commit waits for the write: if the write failed, finish throws and endWithError
        // rolls back every stored record.
        writeBack->finish();
        storing = true;
        outcome.storedInvoices = store.commit();
        storing = false;
        // An empty document is still committed, which stores nothing, and its message is shown
        // only after the commit.
        if (result == DocumentResult::NoInvoicesReported) {
            outcome.status = ImportOutcome::Status::NoInvoices;
            messages.error(noInvoicesMessage());
        }
    } catch (const Error &error) {
        endWithError(error.message());
    } catch (const std::exception &error) {
        // Other standard exceptions supply their text from what(); the catch-all passes a null
        // problem.
        endWithError(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        endWithError(QString());
    }
    return outcome;
}

// ---- The common layout ----

constexpr std::array<const char *, 4> HeaderNames = {"sirket", "vergino", "email", "hesapno"};
// The enumerators follow the order of HeaderNames, so header[Sirket] is the node found for
// "sirket".
enum HeaderField { Sirket, Vergino, Email, Hesapno };

constexpr std::array<const char *, 6> InvoiceNames = {"sayfano", "takipno", "faturano",
                                                      "tarih",   "faturatipi", "yuvarlama"};
enum InvoiceField { Sayfano, Takipno, Faturano, Tarih, Faturatipi, Yuvarlama };

constexpr std::array<const char *, 2> DueNames = {"vadetarihi", "vadetutari"};

// Drug line fields 2 to 18.
constexpr std::array<const char *, 17> DrugNames = {
    "isim", "barkodu", "ilackodu", "etiketfiyati", "depocufiyati", "eczacifiyati",
    "miktar", "mf", "iskontoorani1", "iskontoorani2", "iskontoorani3", "iskontoorani4",
    "eczkarorani", "ithal", "kdv", "ilactipi", "miad",
};
// A field number is the DrugNames index plus 2, because field 1 holds the group number.
constexpr int DrugFieldOffset = 2; // DrugNames[0] is field 2
// Index 4, the element behind field 6, which field 7 copies when the rules ask for it.
constexpr size_t depocuFiyati = 6 - DrugFieldOffset;

// Sayfano is also the result for any source value not listed.
InvoiceField numberField(InvoiceNumberSource source)
{
    switch (source) {
    case InvoiceNumberSource::Takipno:
        return Takipno;
    case InvoiceNumberSource::Faturano:
        return Faturano;
    case InvoiceNumberSource::Sayfano:
        break;
    }
    return Sayfano;
}

class CommonLayoutReader
{
public:
    CommonLayoutReader(int code, const CommonReaderRules &rules, const RegionalSettings &regional)
        : m_code(code)
        , m_rules(rules)
        , m_regional(regional)
    {
    }

    DocumentResult read(pugi::xml_node root, const StoreFunction &store)
    {
        // The preserve flag is handed down from parent to child, so each level can change it for
        // its own subtree.
        const bool rootPreserve = spacePreserved(root, false);
        std::array<pugi::xml_node, HeaderNames.size()> header;
        firstChildren(root, HeaderNames, header.data());

        InvoiceRecord base;
        base.vornType = m_code;
        // A non-empty company in the rules replaces the document's own header value.
        base.company = m_rules.company.isEmpty() ? qtextOf(header[Sirket], rootPreserve) : m_rules.company;
        base.taxId = qtextOf(header[Vergino], rootPreserve);
        base.eMail = qtextOf(header[Email], rootPreserve);
        base.accountNo = qtextOf(header[Hesapno], rootPreserve);

        bool any = false;
        for (pugi::xml_node invoice = root.child("fatura"); invoice; invoice = invoice.next_sibling("fatura")) {
            any = true;
            store(readInvoice(invoice, spacePreserved(invoice, rootPreserve), base));
        }
        // Only the rules decide whether a document with no fatura element is reported; otherwise
        // it counts as read, with nothing stored.
        return !any && m_rules.reportEmptyDocument ? DocumentResult::NoInvoicesReported : DocumentResult::Read;
    }

private:
    InvoiceRecord readInvoice(pugi::xml_node invoice, bool preserve, const InvoiceRecord &base)
    {
        InvoiceRecord record = base;
        std::array<pugi::xml_node, InvoiceNames.size()> fields;
        firstChildren(invoice, InvoiceNames, fields.data());
        record.invoiceNo = qtextOf(fields[numberField(m_rules.invoiceNumber)], preserve);
        record.invoiceDate = documentDate(qtextOf(fields[Tarih], preserve));
        // Upper-cased as ASCII on the raw UTF-8 text before conversion; a non-empty type in the
        // rules replaces it.
        record.invoiceType = m_rules.invoiceType.isEmpty()
                                 ? fromUtf8(upperAscii(textOf(fields[Faturatipi], preserve)))
                                 : m_rules.invoiceType;
        record.roundType = qtextOf(fields[Yuvarlama], preserve);

        // The memo buffers are members reused from invoice to invoice, so they must be cleared
        // before the next record is built.
        m_distribution.clear();
        m_drugs.clear();
        double total = 0;
        int group = 0;
        for (pugi::xml_node plan = invoice.child("vadeseldagilim"); plan;
             plan = plan.next_sibling("vadeseldagilim")) {
            // Groups are numbered from 1 in document order; each drug line of this plan carries
            // that number as its first field.
            ++group;
            const bool planPreserve = spacePreserved(plan, preserve);
            // The due plan and the drug lines go to separate memos, so one
            // pass over the group keeps the order of each.
            for (pugi::xml_node child = plan.first_child(); child; child = child.next_sibling()) {
                // Text, comment and other non-element children are skipped, and elements with
                // other names are ignored.
                if (child.type() != pugi::node_element)
                    continue;
                const char *name = child.name();
                if (std::strcmp(name, "ilac") == 0)
                    appendDrugLine(child, spacePreserved(child, planPreserve), group);
                else if (std::strcmp(name, "odemeplani") == 0)
                    total += appendDueLines(child, spacePreserved(child, planPreserve));
            }
        }
        // The invoice total is the sum of the due amounts, not a value read from the document.
        record.invoiceTotal = total;
        record.distributionList = fromUtf8(m_distribution);
        record.drugList = fromUtf8(m_drugs);
        return record;
    }

    // Some wholesalers (Emek) write their dates as YYYYMMDD.
    QString documentDate(const QString &text) const
    {
        return m_rules.compactDates ? CompactDateToDmy(text) : text;
    }

    double appendDueLines(pugi::xml_node paymentPlan, bool preserve)
    {
        double sum = 0;
        for (pugi::xml_node due = paymentPlan.child("vade"); due; due = due.next_sibling("vade")) {
            const bool duePreserve = spacePreserved(due, preserve);
            std::array<pugi::xml_node, DueNames.size()> fields;
            firstChildren(due, DueNames, fields.data());
            // Each due line is the date, a pipe, the amount reformatted for the region, a pipe and
            // CR LF.
            if (m_rules.compactDates)
                appendUtf8(m_distribution, CompactDateToDmy(qtextOf(fields[0], duePreserve)));
            else
                appendText(fields[0], duePreserve, m_distribution);
            endField(m_distribution);
            const double amount = ParseAmount(qtextOf(fields[1], duePreserve));
            appendUtf8(m_distribution, formatGeneralDecimal(amount, m_regional));
            endField(m_distribution);
            endLine(m_distribution);
            sum += amount;
        }
        return sum;
    }

    void appendDrugLine(pugi::xml_node drug, bool preserve, int group)
    {
        std::array<pugi::xml_node, DrugNames.size()> fields;
        firstChildren(drug, DrugNames, fields.data());
        // A finished line reads "group|f2|...|f18|" followed by CR LF: 18 fields, each closed by a
        // pipe.
        m_drugs += std::to_string(group);
        endField(m_drugs);
        for (size_t i = 0; i < DrugNames.size(); ++i) {
            const int number = int(i) + DrugFieldOffset;
            const size_t before = m_drugs.size();
            // Field 7 is the pharmacist price; under this rule it repeats the wholesaler price of
            // field 6, and its own element is ignored. Field 18, the expiry date, is converted
            // from the compact form when the rules ask for it.
            if (number == 7 && m_rules.pharmacistPriceFromWholesalerPrice)
                appendText(fields[depocuFiyati], preserve, m_drugs);
            else if (number == 18 && m_rules.compactDates)
                appendUtf8(m_drugs, CompactDateToDmy(qtextOf(fields[i], preserve)));
            else
                appendText(fields[i], preserve, m_drugs);
            // Discount rates 3 and 4 read "0" when missing.
            if ((number == 12 || number == 13) && m_drugs.size() == before)
                m_drugs += '0';
            endField(m_drugs);
        }
        endLine(m_drugs);
    }

    int m_code;
    // Held by reference; ReadCommonInvoiceXml creates the reader for the length of its own call,
    // so both references stay valid.
    const CommonReaderRules &m_rules;
    const RegionalSettings &m_regional;
    std::string m_distribution; // UTF-8, reused from invoice to invoice
    std::string m_drugs;
};

// ---- The Loreal layout ----

constexpr std::array<const char *, 3> LorealInvoiceNames = {"strInvoiceNumber", "dtInvoiceDate", "ToplamTutar"};
constexpr std::array<const char *, 4> LorealDetailNames = {"strProductName", "strBarkod", "fltPrice", "intQty"};

class LorealLayoutReader
{
public:
    explicit LorealLayoutReader(const RegionalSettings &regional)
        : m_regional(regional)
    {
    }

    DocumentResult read(pugi::xml_node root, const StoreFunction &store)
    {
        const bool rootPreserve = spacePreserved(root, false);
        // Every Invoice child is stored; an empty document counts as read and shows no message,
        // unlike the common layout with reportEmptyDocument.
        for (pugi::xml_node invoice = root.child("Invoice"); invoice; invoice = invoice.next_sibling("Invoice"))
            store(readInvoice(invoice, spacePreserved(invoice, rootPreserve)));
        return DocumentResult::Read;
    }

private:
    InvoiceRecord readInvoice(pugi::xml_node invoice, bool preserve)
    {
        std::array<pugi::xml_node, LorealInvoiceNames.size()> fields;
        firstChildren(invoice, LorealInvoiceNames, fields.data());
        InvoiceRecord record;
        // Fixed company and type, and no due plan: distributionList keeps its default.
        record.vornType = LorealCode;
        record.company = u"LOREAL"_s;
        record.invoiceNo = qtextOf(fields[0], preserve);
        record.invoiceDate = qtextOf(fields[1], preserve);
        record.invoiceType = u"NORMAL"_s;
        // The total text is localized and then parsed; a total that cannot be parsed becomes 0.
        const QString total = LocalizeDecimalText(qtextOf(fields[2], preserve), m_regional);
        record.invoiceTotal = parseLocaleNumber(total, m_regional).value_or(0.0);

        std::string drugs;
        for (pugi::xml_node detail = invoice.child("InvoiceDetail"); detail;
             detail = detail.next_sibling("InvoiceDetail"))
            appendDrugLine(detail, spacePreserved(detail, preserve), drugs);
        record.drugList = fromUtf8(drugs);
        return record;
    }

    static void appendDrugLine(pugi::xml_node detail, bool preserve, std::string &drugs)
    {
        std::array<pugi::xml_node, LorealDetailNames.size()> fields;
        firstChildren(detail, LorealDetailNames, fields.data());
        // The price is taken as raw text and written unchanged as fields 5, 6 and 7.
        const std::string price = textOf(fields[2], preserve);
        drugs += "1|";                                        // 1: every line is in group 1
        appendText(fields[0], preserve, drugs);               // 2: product name
        endField(drugs);
        appendText(fields[1], preserve, drugs);               // 3: barcode
        drugs += "||";                                        // 4: no drug code
        for (int i = 0; i < 3; ++i) {                         // 5, 6, 7: the one price
            drugs += price;
            endField(drugs);
        }
        appendText(fields[3], preserve, drugs);               // 8: quantity
        drugs += "|0|0|0|0|0|0|0|18|||\r\n";                  // 9-15: 0; 16: VAT 18; 17, 18 empty
    }

    const RegionalSettings &m_regional;
};

} // namespace

QString noInvoicesMessage()
{
    // Shown both for the marker file and for a document reported as having no invoices.
    return u"Girilen Tarihte Fatura Bulunamadı!"_s;
}

QString faultyDocumentMessage()
{
    // Shown on every error path of importDocument, whatever status it sets.
    return u"Alınan Fatura Dosyası Hatalı!"_s;
}

ImportOutcome ReadCommonInvoiceXml(const QString &fileName, int wholesalerCode, const CommonReaderRules &rules,
                                   InvoiceSink &sink, MessageSink &messages, const RegionalSettings &regional)
{
    // The reader lives only for this call, and the lambda borrows it by reference.
    CommonLayoutReader reader(wholesalerCode, rules, regional);
    return importDocument(fileName, sink, messages, [&reader](pugi::xml_node root, const StoreFunction &store) {
        return reader.read(root, store);
    });
}

ImportOutcome ReadLorealInvoiceXml(const QString &fileName, InvoiceSink &sink, MessageSink &messages,
                                   const RegionalSettings &regional)
{
    LorealLayoutReader reader(regional);
    return importDocument(fileName, sink, messages, [&reader](pugi::xml_node root, const StoreFunction &store) {
        return reader.read(root, store);
    });
}

} // namespace medrova::documents
