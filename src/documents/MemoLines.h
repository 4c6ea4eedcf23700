#pragma once
// Reading the two memo layouts of an invoice record: DistributionList (due
// plan, two fields a line) and DrugList (drug lines, eighteen fields a line).
// Every field is closed by "|", every line by a line break.
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace medrova::platform {
struct RegionalSettings;
}

namespace medrova::documents {

// Field numbers (from 1) of a drug line.
namespace DrugField {
constexpr int Group = 1;
constexpr int ProductName = 2;
constexpr int Barcode = 3;
constexpr int DrugCode = 4;
constexpr int LabelPrice = 5;
constexpr int WholesalerPrice = 6;
constexpr int PharmacistPrice = 7;
constexpr int Quantity = 8;
constexpr int FreeGoods = 9;
constexpr int Discount1 = 10;
constexpr int Discount2 = 11;
constexpr int Discount3 = 12;
constexpr int Discount4 = 13;
constexpr int ProfitRate = 14;
constexpr int ImportMark = 15;
constexpr int VatRate = 16;
constexpr int DrugType = 17;
constexpr int ExpiryDate = 18;
constexpr int Count = 18;
} // namespace DrugField

// The lines of a memo. A line ends at CR, LF or CR LF; a last line without an
// ending counts; an empty text has no lines.
QStringList splitMemoLines(QStringView memo);
int countMemoLines(QStringView memo);
// The same count over the engine's UTF-8 text (line breaks are single bytes).
int countMemoLines(QByteArrayView utf8);

// The first `count` fields of a memo line, read from the left: each field is
// the text up to the next "|". A field without its closing bar, and every
// field after it, reads as empty.
QStringList readMemoFields(QStringView line, int count);

// A due date text in the locale's spelling: its 3rd and 6th characters (the
// separators of dd?mm?yyyy) become the locale's date separator. A shorter
// text has only the positions it holds replaced, so it stays unreadable as a
// date instead of being padded into one.
QString localizeDueDate(const QString &text, const platform::RegionalSettings &regional);

// One due entry "date=amount" for ComputeAverageDue.
struct DueEntry
{
    QString date;   // localized by localizeDueDate
    QString amount; // the stored amount text, unchanged
    QString entry() const { return date + QLatin1Char('=') + amount; }
};

// The due entries of a DistributionList memo (field 1 the due date, field 2
// the amount), in line order.
QList<DueEntry> readDueEntries(QStringView distributionList, const platform::RegionalSettings &regional);
// The same entries as ComputeAverageDue takes them ("date=amount"), appended
// to `entries`; one pass, for the totals over many invoices.
void appendDueEntryTexts(QStringView distributionList, const platform::RegionalSettings &regional,
                         QStringList &entries);

} // namespace medrova::documents
