/*
 * Produces the response bodies of the simulated wholesalers. These are windows-1254 e-invoice XML
 * built from a small fixed drug catalogue, a UTF-8 Loreal XML document, an error text and a simple
 * HTML page. Each invoice is derived from a serial number, usually the day's Julian day, so the
 * same dates always yield the same document. Bodies are served through BodySource objects that
 * hand out chunks by read(max): one over bytes in memory, one over a file, and one that builds a
 * document of an exact byte length from a repeated invoice block whose number counts up.
 */
#include "SimDocuments.h"

#include "platform/Codepage1254.h"

#include <QStringList>

using namespace Qt::Literals::StringLiterals;

namespace sim {

namespace {

// Prices are integers in hundredths, so totals need no floating point.
struct Drug
{
    QString name, barcode, code;
    int labelCents, wholesaleCents, pharmacistCents, vat;
};

const QList<Drug> &catalogue()
{
    static const QList<Drug> drugs = {
        {u"PAROL 500 MG 20 TABLET"_s, u"8699514010019"_s, u"P0001"_s, 4250, 3010, 3240, 10},
        {u"İBUCOLD ŞURUP 100 ML"_s, u"8699536090014"_s, u"I0420"_s, 8875, 6300, 6780, 10},
        {u"AUGMENTİN BID 1000 MG 14 TABLET"_s, u"8699522095206"_s, u"A0777"_s, 15520, 11090, 11870, 10},
        {u"MAJEZİK 100 MG 15 TABLET"_s, u"8699525012491"_s, u"M0112"_s, 6530, 4620, 4970, 10},
        {u"DESLORATADİN 5 MG 20 FİLM TABLET"_s, u"8699540150011"_s, u"D0205"_s, 4890, 3460, 3720, 10},
        {u"BEPANTHEN KREM 30 G"_s, u"8699546350016"_s, u"B0031"_s, 7200, 5025, 5410, 20},
    };
    return drugs;
}

// "1.234,56", as Turkish wholesalers write amounts.
QString turkishAmount(qint64 cents)
{
    // A dot goes in every three digits from the right: 123456 cents gives "1234", then "1.234",
    // then ",56" follows; 5 cents gives "0,05".
    QString whole = QString::number(cents / 100);
    for (qsizetype at = whole.size() - 3; at > 0; at -= 3)
        whole.insert(at, u'.');
    return whole + u',' + QString::number(cents % 100).rightJustified(2, u'0');
}

QString element(const QString &name, const QString &value)
{
    return u'<' + name + u'>' + value + u"</"_s + name + u'>';
}

// Only the account number depends on the customer; the tax number and mail address are fixed.
QString header(const Issuer &issuer, const QString &customer)
{
    return u"<?xml version=\"1.0\" encoding=\"windows-1254\"?>\r\n<efatura>\r\n"_s
        + u"  "_s + element(u"versiyon"_s, u"1.0"_s) + u"\r\n"_s
        + u"  "_s + element(u"sirket"_s, issuer.company) + u"\r\n"_s
        + u"  "_s + element(u"vergino"_s, u"4810012345"_s) + u"\r\n"_s
        + u"  "_s + element(u"email"_s, u"efatura@depo.example"_s) + u"\r\n"_s
        + u"  "_s + element(u"hesapno"_s, u"120.01."_s + customer) + u"\r\n"_s;
}

const QString kFooter = u"</efatura>\r\n"_s;

// Emek documents write 15 March 2024 as 20240315, the others as 15.03.2024.
QString dateText(QDate date, bool emek)
{
    return date.toString(emek ? u"yyyyMMdd"_s : u"dd.MM.yyyy"_s);
}

// One <fatura> element; `number` is the invoice number, `serial` picks the
// drugs and quantities.
QString invoiceElement(const Issuer &issuer, const QString &number, QDate date, qint64 serial)
{
    const QList<Drug> &drugs = catalogue();
    // The second drug sits two catalogue places after the first. With six drugs, serial 7 picks
    // entries 1 and 3 with quantities 3 and 3, for a total of 6780*3 + 4970*3 = 35250 cents.
    const Drug &first = drugs[serial % drugs.size()];
    const Drug &second = drugs[(serial + 2) % drugs.size()];
    const int firstQuantity = int(serial % 5) + 1;
    const int secondQuantity = int(serial % 3) + 2;
    const qint64 total = qint64(first.pharmacistCents) * firstQuantity + qint64(second.pharmacistCents) * secondQuantity;
    const bool emek = issuer.emekLayout;
    QString text = u"  <fatura>\r\n"_s;
    // The Emek layout puts the number in its own faturano element after page 1; the other layout
    // puts the number in sayfano.
    if (emek)
        text += u"    "_s + element(u"sayfano"_s, u"1"_s) + element(u"faturano"_s, number) + u"\r\n"_s;
    else
        text += u"    "_s + element(u"sayfano"_s, number) + u"\r\n"_s;
    text += u"    "_s + element(u"tarih"_s, dateText(date, emek)) + element(u"faturatipi"_s, u"SATIS"_s)
        + element(u"yuvarlama"_s, u"0"_s) + u"\r\n"_s;
    // A single payment falls due 30 days after the invoice, for the whole total.
    text += u"    <vadeseldagilim>\r\n      <odemeplani>\r\n        <vade>"_s
        + element(u"vadetarihi"_s, dateText(date.addDays(30), emek)) + element(u"vadetutari"_s, turkishAmount(total))
        + u"</vade>\r\n      </odemeplani>\r\n"_s;
    // Both drug lines share zero discounts and fixed expiry and rate fields; only the names,
    // codes, prices, quantity and kdv value vary.
    for (const auto &[drug, quantity] : {std::pair{&first, firstQuantity}, std::pair{&second, secondQuantity}}) {
        text += u"      <ilac>"_s + element(u"isim"_s, drug->name) + element(u"barkodu"_s, drug->barcode)
            + element(u"ilackodu"_s, drug->code) + element(u"etiketfiyati"_s, turkishAmount(drug->labelCents))
            + element(u"depocufiyati"_s, turkishAmount(drug->wholesaleCents))
            + element(u"eczacifiyati"_s, turkishAmount(drug->pharmacistCents))
            + element(u"miktar"_s, QString::number(quantity)) + element(u"mf"_s, u"0"_s)
            + element(u"iskontoorani1"_s, u"0"_s) + element(u"iskontoorani2"_s, u"0"_s)
            + element(u"iskontoorani3"_s, u"0"_s) + element(u"iskontoorani4"_s, u"0"_s)
            + element(u"eczkarorani"_s, u"24"_s) + element(u"ithal"_s, u"H"_s)
            + element(u"kdv"_s, QString::number(drug->vat)) + element(u"ilactipi"_s, u"R"_s)
            + element(u"miad"_s, emek ? u"20271231"_s : u"12.2027"_s) + u"</ilac>\r\n"_s;
    }
    text += u"    </vadeseldagilim>\r\n  </fatura>\r\n"_s;
    return text;
}

// Serves an in-memory body front to back; reads past the end return empty.
class BytesSource : public BodySource
{
public:
    explicit BytesSource(QByteArray bytes)
        : m_bytes(std::move(bytes))
    {
    }
    QByteArray read(qint64 max) override
    {
        const QByteArray part = m_bytes.mid(m_at, max);
        m_at += part.size();
        return part;
    }
    qint64 size() const override { return m_bytes.size(); }

private:
    QByteArray m_bytes;
    qsizetype m_at = 0;
};

class FileSource : public BodySource
{
public:
    explicit FileSource(const QString &path)
        : m_file(path)
    {
        // A file that cannot be opened reports size 0 and reads nothing.
        if (m_file.open(QIODevice::ReadOnly))
            m_size = m_file.size();
    }
    QByteArray read(qint64 max) override
    {
        // Reads are capped at the size seen on open, so anything added to the file later is not
        // served.
        const qint64 wanted = std::min(max, m_size - m_at);
        if (wanted <= 0)
            return {};
        QByteArray part = m_file.read(wanted);
        m_at += part.size();
        return part;
    }
    qint64 size() const override { return m_size; }

private:
    QFile m_file;
    qint64 m_size = 0;
    qint64 m_at = 0;
};

// The frame, then invoice blocks of one fixed length whose numbers count
// up, then blanks to the exact length, then the closing tag.
class GeneratedDocument : public BodySource
{
public:
    // Builds one invoice block with an 8-digit placeholder number and splits it around that
    // placeholder, so each later block needs only its serial put in between. Blocks keep the same
    // byte length as long as the serial fits in eight digits.
    GeneratedDocument(const Issuer &issuer, qint64 size)
        : m_size(size)
    {
        const QString marker = u"99999999"_s;
        const QString block = invoiceElement(issuer, issuer.numberPrefix + marker, QDate::currentDate(), 3);
        const QByteArray blockBytes = medrova::platform::encode1254(block);
        const qsizetype at = blockBytes.indexOf(marker.toLatin1());
        m_blockHead = blockBytes.left(at);
        m_blockTail = blockBytes.mid(at + marker.size());
        m_blockSize = blockBytes.size();
        m_pending = medrova::platform::encode1254(header(issuer, u"0001"_s));
        m_footer = medrova::platform::encode1254(kFooter);
        if (m_size >= 0) {
            // A requested size below the frame is raised to it, and the rest is split into whole
            // blocks and a remainder. With a 300-octet header, 12-octet footer, 1500-octet block
            // and size 5000, room is 4688: 3 blocks and 188 padding octets.
            m_size = std::max(m_size, qint64(m_pending.size() + m_footer.size()));
            const qint64 room = m_size - m_pending.size() - m_footer.size();
            m_blocksLeft = room / m_blockSize;
            m_padding = room % m_blockSize;
        } else {
            // A negative size means no limit: blocks never run out, and size() reports the
            // negative value.
            m_blocksLeft = -1;
        }
    }

    QByteArray read(qint64 max) override
    {
        // Refills until max octets are buffered or the footer is in, so a read returns fewer than
        // max only at the end.
        while (m_pending.size() < max && !m_done)
            refill();
        const QByteArray part = m_pending.left(max);
        m_pending.remove(0, part.size());
        return part;
    }
    qint64 size() const override { return m_size; }

private:
    void refill()
    {
        if (m_blocksLeft != 0) {
            if (m_blocksLeft > 0)
                --m_blocksLeft;
            m_pending += m_blockHead;
            // Serials start at 1 and are zero-padded to the marker's eight digits.
            m_pending += QByteArray::number(++m_serial).rightJustified(8, '0');
            m_pending += m_blockTail;
            return;
        }
        if (m_padding > 0) {
            // Blanks, and a line end at the end, fill up to the length.
            QByteArray blanks(m_padding, ' ');
            // Padding of 1 adds a single blank; 2 or more end in CR LF so that the footer starts
            // its own line.
            if (m_padding >= 2)
                blanks.replace(m_padding - 2, 2, "\r\n");
            m_pending += blanks;
            m_padding = 0;
        }
        m_pending += m_footer;
        m_done = true;
    }

    qint64 m_size;
    QByteArray m_blockHead, m_blockTail, m_pending, m_footer;
    qint64 m_blockSize = 0;
    qint64 m_blocksLeft = 0;
    qint64 m_padding = 0;
    qint64 m_serial = 0;
    bool m_done = false;
};

} // namespace

// Only odd days of the month count, at most 366 days from the first: 1 to 6 March gives 1, 3 and
// 5. An invalid date, or a last date before the first, gives none.
QList<QDate> invoiceDays(QDate first, QDate last)
{
    QList<QDate> days;
    if (!first.isValid() || !last.isValid())
        return days;
    for (QDate day = first; day <= last && first.daysTo(day) < 366; day = day.addDays(1)) {
        if (day.day() % 2 == 1)
            days.append(day);
    }
    return days;
}

QByteArray commonDocument(const Issuer &issuer, const QString &customer, const QList<QDate> &days)
{
    QString text = header(issuer, customer);
    for (const QDate &day : days) {
        // The number is the prefix, yyMMdd and the customer's last four characters; customer
        // "1234567890" on 15 March 2024 gives the prefix followed by "240315-7890".
        const QString number = issuer.numberPrefix + day.toString(u"yyMMdd"_s) + u'-' + customer.right(4);
        // Using the Julian day as serial keeps each day's drugs and amounts the same across
        // requests.
        text += invoiceElement(issuer, number, day, day.toJulianDay());
    }
    text += kFooter;
    return medrova::platform::encode1254(text);
}

QByteArray errorDocument()
{
    return "ERROR\r\nGirilen tarihlerde fatura yok.\r\n";
}

QByteArray lorealDocument(const QString &pharmacy, const QList<QDate> &days)
{
    QString text = u"<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<NewDataSet>\r\n"_s;
    const QList<Drug> &drugs = catalogue();
    for (const QDate &day : days) {
        const qint64 serial = day.toJulianDay();
        const Drug &drug = drugs[serial % drugs.size()];
        const int quantity = int(serial % 4) + 1;
        // The total is scaled by 118/100 with integer division, which rounds down: 3240 cents
        // times 2 gives 6480*118/100 = 7646.
        const qint64 total = qint64(drug.pharmacistCents) * quantity * 118 / 100;
        text += u"  <Invoice>\r\n    "_s + element(u"strInvoiceNumber"_s, u"LR"_s + day.toString(u"yyMMdd"_s) + u'-' + pharmacy)
            + element(u"dtInvoiceDate"_s, day.toString(u"yyyy-MM-dd"_s) + u"T00:00:00+03:00"_s)
            + element(u"ToplamTutar"_s, QString::number(total / 100) + u'.' + QString::number(total % 100).rightJustified(2, u'0'))
            + u"\r\n    <InvoiceDetail>"_s + element(u"strProductName"_s, drug.name)
            + element(u"strBarkod"_s, drug.barcode)
            + element(u"fltPrice"_s, QString::number(drug.pharmacistCents / 100) + u'.'
                          + QString::number(drug.pharmacistCents % 100).rightJustified(2, u'0'))
            + element(u"intQty"_s, QString::number(quantity)) + u"</InvoiceDetail>\r\n  </Invoice>\r\n"_s;
    }
    text += u"</NewDataSet>\r\n"_s;
    // Unlike the wholesaler documents this one is encoded as UTF-8, matching its declaration.
    return text.toUtf8();
}

// The title and text are inserted as given, without HTML escaping.
QByteArray htmlPage(const QByteArray &title, const QByteArray &text)
{
    return "<!DOCTYPE html>\r\n<html><head><title>" + title + "</title></head>\r\n<body><h1>" + title
        + "</h1>\r\n<p>" + text + "</p></body></html>\r\n";
}

// Each factory returns an owning pointer that the caller reads from until read() returns empty.
std::unique_ptr<BodySource> bytesSource(QByteArray bytes)
{
    return std::make_unique<BytesSource>(std::move(bytes));
}

std::unique_ptr<BodySource> fileSource(const QString &path)
{
    return std::make_unique<FileSource>(path);
}

std::unique_ptr<BodySource> generatedDocument(const Issuer &issuer, qint64 size)
{
    return std::make_unique<GeneratedDocument>(issuer, size);
}

} // namespace sim
