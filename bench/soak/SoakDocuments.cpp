/*
 * Builds an invoice document of the common layout as code page 1254 bytes in memory. A single
 * mt19937, seeded by the caller, draws every varying amount, count and drug number. The same seed
 * and invoice count therefore always give the same bytes. Invoice numbers, tracking numbers and
 * dates come from the loop counter, not the generator.
 */
#include "SoakDocuments.h"

#include <random>

namespace soak {

QByteArray commonDocument(int invoices, unsigned seed, const QByteArray &numberPrefix)
{
    std::mt19937 random(seed);
    // Every pick draws from the same generator in document order. Adding, removing or moving a
    // pick changes every later value for a given seed.
    const auto pick = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    // "Selçuk Ecza Deposu", "İlaç", "Ağrı Kesici Şurup" in code page 1254.
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"windows-1254\"?>\r\n<faturalar>\r\n"
                     "<versiyon>1.0</versiyon>\r\n<sirket>Sel\xE7uk Ecza Deposu</sirket>\r\n"
                     "<vergino>1234567890</vergino>\r\n<email>fatura@depo.example</email>\r\n"
                     "<hesapno>120.01.555</hesapno>\r\n";
    // An estimate of bytes per invoice, reserved to avoid repeated growth. The document may end up
    // longer or shorter.
    xml.reserve(invoices * 1400);
    for (int i = 1; i <= invoices; ++i) {
        const QByteArray n = QByteArray::number(i);
        // Dates come from i, so day and month stay in 01..28 and 01..12. For invoice 30: day 1 +
        // 30 % 28 = 03, month 1 + 30 % 12 = 07, giving 03.07.2009.
        xml += "<fatura>\r\n<sayfano>" + numberPrefix + n + "</sayfano><takipno>T" + n + "</takipno>"
               "<tarih>" + QByteArray::number(1 + i % 28).rightJustified(2, '0') + "."
               + QByteArray::number(1 + i % 12).rightJustified(2, '0') + ".2009</tarih>"
               "<faturatipi>SATIS</faturatipi><yuvarlama>YOK</yuvarlama>\r\n<vadeseldagilim>\r\n<odemeplani>\r\n";
        // Draws one to three due entries. Each amount is built from pick(1, 9), the non-breaking
        // space, pick(100, 999), a comma and pick(10, 99). A draw of 4, 512 and 37 gives 4 512,37
        // with the space non-breaking.
        for (int d = pick(1, 3); d > 0; --d) {
            // A thousands grouping with a non-breaking space, as some wholesalers write it.
            xml += "<vade><vadetarihi>" + QByteArray::number(pick(1, 28)).rightJustified(2, '0') + "."
                   + QByteArray::number(pick(1, 12)).rightJustified(2, '0') + ".2009</vadetarihi><vadetutari>"
                   + QByteArray::number(pick(1, 9)) + "\xA0" + QByteArray::number(pick(100, 999)) + ","
                   + QByteArray::number(pick(10, 99)) + "</vadetutari></vade>\r\n";
        }
        xml += "</odemeplani>\r\n";
        for (int d = pick(1, 6); d > 0; --d) {
            // k appears in the name, the barcode and the drug code. Two lines of one invoice can
            // draw the same k and so repeat a drug.
            const QByteArray k = QByteArray::number(pick(1, 999));
            xml += "<ilac><isim>\xDDla\xE7 A\xF0r\xFD Kesici \xDEurup " + k + "</isim><barkodu>8699" + k
                   + "000</barkodu><ilackodu>K" + k + "</ilackodu><etiketfiyati>12,50</etiketfiyati>"
                     "<depocufiyati>8,75</depocufiyati><eczacifiyati>9,40</eczacifiyati><miktar>"
                   + QByteArray::number(pick(1, 20)) + "</miktar><mf>0</mf><iskontoorani1>5</iskontoorani1>"
                     "<iskontoorani2>0</iskontoorani2><iskontoorani3></iskontoorani3><iskontoorani4></iskontoorani4>"
                     "<eczkarorani>25</eczkarorani><ithal>H</ithal><kdv>8</kdv><ilactipi>R</ilactipi>"
                     "<miad>01.2012</miad></ilac>\r\n";
        }
        xml += "</vadeseldagilim>\r\n</fatura>\r\n";
    }
    xml += "</faturalar>\r\n";
    return xml;
}

} // namespace soak
