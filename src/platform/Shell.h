#pragma once
// The shell's "open" verb: a web page in the user's browser.
#include <QString>

namespace medrova::platform {

// Opens `url` with the user's default handler; the outcome is not reported.
void openInBrowser(const QString &url);

} // namespace medrova::platform
