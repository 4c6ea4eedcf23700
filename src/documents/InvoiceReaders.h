#pragma once
// The two invoice XML readers. Both clean the file first (NormalizeInvoiceFile),
// then hand every invoice of the document to a sink (InvoiceSink.h), which
// keeps it in place of one put before under the same (Company, InvoiceDate,
// InvoiceNo).
#include "ReaderRules.h"

#include <QString>

namespace medrova::platform {
class MessageSink;
struct RegionalSettings;
}

namespace medrova::documents {

class InvoiceSink;

// What a reader did, for callers that need more than the messages it showed.
struct ImportOutcome
{
    enum class Status {
        Imported,       // the document was read to its end (possibly with no invoice)
        NoInvoices,     // the "ERROR" marker, or Emek without fatura elements
        Faulty,         // "Alınan Fatura Dosyası Hatalı!" was shown
        // The same message was shown, but the document was not at fault:
        // the cleaned file or the invoices could not be written (a full
        // disk, a read-only folder, a table that refused). The file is as it
        // was or cleaned, and reading it again completes the import.
        StoreFailed
    };
    Status status = Status::Imported;
    int storedInvoices = 0; // invoices the sink kept (also those put before an error)
    QString storeProblem;   // StoreFailed: the file system's or the engine's message
};

// The readers' two messages, shown through MessageSink::error.
QString noInvoicesMessage();     // "Girilen Tarihte Fatura Bulunamadı!"
QString faultyDocumentMessage(); // "Alınan Fatura Dosyası Hatalı!"

// Cleans the file in place (Turkish letters folded, non-breaking spaces
// removed, CR LF after every line) unless its first line is "ERROR", in which
// case it shows "Girilen Tarihte Fatura Bulunamadı!" and returns false.
// Letters are folded by character in the file's own encoding (code page
// 1254, ISO-8859-9, UTF-8 or UTF-16), which is kept. Throws medrova::platform::Error
// when the file cannot be read or written.
bool NormalizeInvoiceFile(const QString &fileName, platform::MessageSink &messages);

// `wholesalerCode` is the code of the channel that fetched the file; every
// stored record carries it; `rules` are that wholesaler's. Never throws;
// reports through `messages.error`. The sink commits once the document is
// read and its cleaned text written back; after an error it keeps what came
// before the error.
ImportOutcome ReadCommonInvoiceXml(const QString &fileName, int wholesalerCode, const CommonReaderRules &rules,
                                   InvoiceSink &sink, platform::MessageSink &messages,
                                   const platform::RegionalSettings &regional);

// The Loreal layout; records carry code 11.
ImportOutcome ReadLorealInvoiceXml(const QString &fileName, InvoiceSink &sink, platform::MessageSink &messages,
                                   const platform::RegionalSettings &regional);

} // namespace medrova::documents
