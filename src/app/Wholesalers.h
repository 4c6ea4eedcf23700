#pragma once
// The wholesaler selector's items and their codes: item i selects code i + 4.
// The code is stored in VornType of every imported invoice and picks the
// import channel and the host's transfer entry.
#include <QStringList>
#include <optional>

namespace medrova::app {

inline constexpr int FirstWholesalerCode = 4;
inline constexpr int WholesalerCount = 12;

// The selector's texts in item order.
QStringList wholesalerSelectorItems();

// Code of selector item `index`; nothing for an index outside 0..11.
std::optional<int> wholesalerCodeForItem(int index);

} // namespace medrova::app
