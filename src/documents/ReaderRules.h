#pragma once
// What sets one wholesaler's documents apart. The readers know the layouts;
// the channel that fetched a document knows whose it is and hands the rules
// to the reader together with the wholesaler's code.
#include <QString>

namespace medrova::documents {

// The two invoice XML layouts.
enum class DocumentLayout {
    Common, // ReadCommonInvoiceXml
    Loreal  // ReadLorealInvoiceXml
};

// Which child of a `fatura` element holds the invoice number.
enum class InvoiceNumberSource { Sayfano, Takipno, Faturano };

// The per-wholesaler rules of the common layout. The defaults read a
// document as it is.
struct CommonReaderRules
{
    InvoiceNumberSource invoiceNumber = InvoiceNumberSource::Sayfano;
    // Company of every invoice; empty: the document's `sirket`.
    QString company;
    // InvoiceType of every invoice; empty: the document's `faturatipi`
    // with a-z upper-cased.
    QString invoiceType;
    // `tarih`, `vadetarihi` and `miad` are written YYYYMMDD and turned into
    // DD.MM.YYYY.
    bool compactDates = false;
    // Drug line field 7 (pharmacist price) holds the text of `depocufiyati`.
    bool pharmacistPriceFromWholesalerPrice = false;
    // A document without `fatura` elements is reported with
    // "Girilen Tarihte Fatura Bulunamadı!"; otherwise it is read silently.
    bool reportEmptyDocument = false;

    bool operator==(const CommonReaderRules &) const = default;
};

} // namespace medrova::documents
