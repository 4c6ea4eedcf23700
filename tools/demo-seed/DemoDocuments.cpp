/*
 * Builds the demo wholesaler invoice documents as Windows-1254 bytes with CR LF line ends. Each
 * public function passes fixed company and invoice data to document(). document() builds one text
 * line per XML line from element() pieces, joins the lines and encodes the text. Its last argument
 * picks where the invoice number goes: in sayfano, or in takipno with sayfano holding a running
 * page number.
 */
#include "DemoDocuments.h"

#include "platform/Codepage1254.h"

#include <QList>
#include <QString>

using namespace Qt::Literals::StringLiterals;

namespace demo {

namespace {

// The brace lists in the public functions fill these fields in this order. Amounts are text with
// comma decimals, written into the document as they are.
struct Drug
{
    QString name, barcode, code, label, wholesale, pharmacist, quantity, free, vat;
};

// One instalment of an invoice's payment plan; each Due becomes one <vade> line.
struct Due
{
    QString date, amount;
};

// Aggregate order matters here too: number, date, type, then the dues, then the drugs.
struct Invoice
{
    QString number, date, type;
    QList<Due> dues;
    QList<Drug> drugs;
};

QString element(const QString &name, const QString &value)
{
    // For example, element("miktar", "40") gives "<miktar>40</miktar>".
    return u'<' + name + u'>' + value + u"</"_s + name + u'>';
}

// Wholesalers write their files in the Windows code page, CR LF lines.
QByteArray document(const QString &company, const QString &taxId, const QString &account,
                    const QList<Invoice> &invoices, bool numberInTakipno)
{
    QStringList lines;
    lines << u"<?xml version=\"1.0\"?>"_s << u"<efatura>"_s;
    lines << u"  "_s + element(u"sirket"_s, company) << u"  "_s + element(u"vergino"_s, taxId)
          << u"  "_s + element(u"email"_s, u"efatura@depo.example"_s) << u"  "_s + element(u"hesapno"_s, account)
          << u"  "_s + element(u"versiyon"_s, u"1.0"_s);
    // Counts from 1 across all invoices of one document, and advances only when numberInTakipno is
    // set.
    int page = 1;
    for (const Invoice &invoice : invoices) {
        lines << u"  <fatura>"_s;
        // With numberInTakipno, the first Galenos invoice gets sayfano 1 and takipno GL-778812.
        // Without it, sayfano carries the number itself, such as SE2024004711, and no takipno line
        // is written.
        lines << u"    "_s + element(u"sayfano"_s, numberInTakipno ? QString::number(page++) : invoice.number);
        if (numberInTakipno)
            lines << u"    "_s + element(u"takipno"_s, invoice.number);
        lines << u"    "_s + element(u"tarih"_s, invoice.date) << u"    "_s + element(u"faturatipi"_s, invoice.type)
              << u"    "_s + element(u"yuvarlama"_s, u"0"_s) << u"    <vadeseldagilim>"_s << u"      <odemeplani>"_s;
        for (const Due &due : invoice.dues)
            lines << u"        <vade>"_s + element(u"vadetarihi"_s, due.date) + element(u"vadetutari"_s, due.amount)
                    + u"</vade>"_s;
        lines << u"      </odemeplani>"_s;
        // Only the name through the VAT rate vary per drug. The discount rates, the pharmacist
        // share of 24, the import flag, the drug type and the expiry of 12.2027 are the same for
        // every drug.
        for (const Drug &drug : invoice.drugs) {
            lines << u"      <ilac>"_s
                  << u"        "_s + element(u"isim"_s, drug.name) + element(u"barkodu"_s, drug.barcode)
                    + element(u"ilackodu"_s, drug.code)
                  << u"        "_s + element(u"etiketfiyati"_s, drug.label)
                    + element(u"depocufiyati"_s, drug.wholesale) + element(u"eczacifiyati"_s, drug.pharmacist)
                  << u"        "_s + element(u"miktar"_s, drug.quantity) + element(u"mf"_s, drug.free)
                    + element(u"iskontoorani1"_s, u"0"_s) + element(u"iskontoorani2"_s, u"0"_s)
                    + element(u"iskontoorani3"_s, u"0"_s) + element(u"iskontoorani4"_s, u"0"_s)
                  << u"        "_s + element(u"eczkarorani"_s, u"24"_s) + element(u"ithal"_s, u"H"_s)
                    + element(u"kdv"_s, drug.vat) + element(u"ilactipi"_s, u"R"_s)
                    + element(u"miad"_s, u"12.2027"_s)
                  << u"      </ilac>"_s;
        }
        lines << u"    </vadeseldagilim>"_s << u"  </fatura>"_s;
    }
    lines << u"</efatura>"_s;
    // The trailing CR LF ends the last line as well, so every line of the file ends alike.
    const QString text = lines.join(u"\r\n"_s) + u"\r\n"_s;
    // The text holds Turkish letters such as Ç and İ, so it is encoded to the single-byte code
    // page rather than UTF-8.
    return medrova::platform::encode1254(text);
}

} // namespace

// Its three invoices have dues that add up per invoice; the first is split into two equal
// instalments of 1.250,40.
QByteArray selcukDocument()
{
    return document(
        u"Selçuk Ecza Deposu"_s, u"7610012345"_s, u"120.01.0042"_s,
        {
            {u"SE2024004711"_s, u"04.03.2024"_s, u"SATIS"_s,
             {{u"03.04.2024"_s, u"1.250,40"_s}, {u"03.05.2024"_s, u"1.250,40"_s}},
             {{u"PAROL 500 MG 20 TABLET"_s, u"8699514010019"_s, u"P0001"_s, u"42,50"_s, u"30,10"_s, u"32,40"_s,
               u"40"_s, u"4"_s, u"10"_s},
              {u"İBUCOLD ŞURUP 100 ML"_s, u"8699536090014"_s, u"I0420"_s, u"88,75"_s, u"63,00"_s, u"67,80"_s,
               u"12"_s, u"0"_s, u"10"_s},
              {u"AUGMENTİN BID 1000 MG 14 TABLET"_s, u"8699522095206"_s, u"A0777"_s, u"155,20"_s, u"110,90"_s,
               u"118,70"_s, u"10"_s, u"1"_s, u"10"_s}}},
            {u"SE2024004712"_s, u"05.03.2024"_s, u"SATIS"_s,
             {{u"04.04.2024"_s, u"684,15"_s}},
             {{u"MAJEZİK 100 MG 15 TABLET"_s, u"8699525012491"_s, u"M0112"_s, u"65,30"_s, u"46,20"_s, u"49,70"_s,
               u"10"_s, u"0"_s, u"10"_s},
              {u"DESLORATADİN 5 MG 20 FİLM TABLET"_s, u"8699540150011"_s, u"D0205"_s, u"48,90"_s, u"34,60"_s,
               u"37,20"_s, u"6"_s, u"0"_s, u"10"_s}}},
            {u"SE2024004730"_s, u"07.03.2024"_s, u"SATIS"_s,
             {{u"06.04.2024"_s, u"312,00"_s}},
             {{u"BEPANTHEN KREM 30 G"_s, u"8699546350016"_s, u"B0031"_s, u"72,00"_s, u"50,25"_s, u"54,10"_s,
               u"6"_s, u"0"_s, u"20"_s}}},
        },
        false);
}

QByteArray cinarDocument()
{
    // The invoice type here is the lower-case "satis", unlike Selçuk's "SATIS".
    return document(u"Çınar Ecza Deposu"_s, u"2170098765"_s, u"C-3310"_s,
                    {{u"CN-240311-07"_s, u"11.03.2024"_s, u"satis"_s,
                      {{u"10.04.2024"_s, u"540,80"_s}},
                      {{u"VİTAMİN C 1000 MG 30 EFERVESAN TABLET"_s, u"8699809090017"_s, u"V1000"_s, u"64,00"_s,
                        u"45,20"_s, u"48,10"_s, u"12"_s, u"0"_s, u"10"_s}}}},
                    false);
}

QByteArray galenosDocument()
{
    // The only document built with numberInTakipno set.
    return document(u"Galenos Ecza Deposu"_s, u"3880045671"_s, u"G-5521"_s,
                    {{u"GL-778812"_s, u"08.03.2024"_s, u"satis"_s,
                      {{u"07.04.2024"_s, u"980,00"_s}},
                      {{u"NUROFEN COLD FLU 24 TABLET"_s, u"8699522380012"_s, u"N0240"_s, u"79,90"_s, u"56,40"_s,
                        u"60,10"_s, u"16"_s, u"2"_s, u"10"_s}}}},
                    true);
}

} // namespace demo
