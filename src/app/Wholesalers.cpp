/*
 * Maps positions in the wholesaler selector to wholesaler codes. The texts are listed in code
 * order, so item i is code i + FirstWholesalerCode. For example, item 0 is Selçuk (4) and item 11
 * is Lokman (15).
 */
#include "Wholesalers.h"

using namespace Qt::Literals::StringLiterals;

namespace medrova::app {

QStringList wholesalerSelectorItems()
{
    return {
        u"Selçuk Ecza Deposu Fatura Aktarımı"_s,   // 4
        u"Galenos Ecza Deposu Fatura Aktarımı"_s,  // 5
        u"Dilek Ecza Deposu Fatura Aktarımı"_s,    // 6
        u"Emek Ecza Deposu Fatura Aktarımı"_s,     // 7
        u"Vet-iş Ecza Deposu Fatura Aktarımı"_s,   // 8
        u"Nevzat Ecza Deposu Fatura Aktarımı"_s,   // 9
        u"Vetilpa Ecza Deposu Fatura Aktarımı"_s,  // 10
        u"Loreal Fatura Aktarımı"_s,               // 11
        u"Çınar Ecza Deposu Fatura Aktarımı"_s,    // 12
        u"Yusufpaşa Ecza Deposu"_s,                // 13
        u"Meltem Ecza Deposu"_s,                   // 14
        u"Lokman Ecza Deposu"_s,                   // 15
    };
}

std::optional<int> wholesalerCodeForItem(int index)
{
    // Any index outside the twelve items, negative or from 12 upward, gives nothing.
    if (index < 0 || index >= WholesalerCount)
        return std::nullopt;
    return index + FirstWholesalerCode;
}

} // namespace medrova::app
