#pragma once
// The text-level cleaning of an invoice file before it is read as XML:
// the "ERROR" marker, the twelve Turkish letters folded to ASCII, non-breaking
// spaces removed and CR LF after every line. The file's own encoding is kept:
// letters are folded character by character, so UTF-8 and UTF-16 documents
// stay intact.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

namespace medrova::platform {
class MessageSink;
}

namespace medrova::documents {

enum class InvoiceFileEncoding {
    Windows1254, // also every single-byte encoding we do not know
    Iso8859_9,
    Utf8,
    Utf16LE,
    Utf16BE,
};

// The encoding of a file's bytes: a byte-order mark first, then the encoding
// named in the XML declaration; without either, UTF-8 when the bytes are valid
// UTF-8 and code page 1254 otherwise. A file that claims UTF-8 but is not
// valid UTF-8 is read as code page 1254, the code page the wholesalers' own
// programs write.
InvoiceFileEncoding detectInvoiceFileEncoding(QByteArrayView bytes);

struct CleanedInvoiceText
{
    bool errorMarker = false; // first line "ERROR": nothing else is filled in
    InvoiceFileEncoding encoding = InvoiceFileEncoding::Utf8;
    QByteArray bytes; // the cleaned file, in its own encoding (byte-order mark kept)
};

// The cleaning as a pure function of the file's bytes; the second form
// reuses the buffer it is given when no line grows.
CleanedInvoiceText cleanInvoiceText(QByteArrayView raw);
CleanedInvoiceText cleanInvoiceText(QByteArray raw);

// The cleaned text as UTF-8 for the XML parser (which is told it is UTF-8,
// whatever the declaration says). Consumes `text.bytes`.
QByteArray takeUtf8ForParsing(CleanedInvoiceText &text);

// Reads, cleans and writes back `fileName` (a new file beside it replaces it,
// so a failed write leaves the old one whole). nullopt after showing
// "Girilen Tarihte Fatura Bulunamadı!" for the "ERROR" marker (the file is
// left untouched). Throws medrova::platform::Error when the file cannot be read or
// written.
std::optional<CleanedInvoiceText> cleanInvoiceFile(const QString &fileName, platform::MessageSink &messages);

// The two halves of cleanInvoiceFile, on a host path, for a reader that
// writes the file back while it parses.
std::optional<CleanedInvoiceText> readCleanInvoiceFile(const QString &hostFile, platform::MessageSink &messages);
void writeCleanInvoiceFile(const QString &hostFile, const QByteArray &bytes);

} // namespace medrova::documents
