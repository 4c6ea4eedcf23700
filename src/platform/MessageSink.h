#pragma once
// The three message dialogs of the main window, as core code sees them.
// "|" in a text starts a new line.
#include <QString>

namespace medrova::platform {

class MessageSink
{
public:
    virtual ~MessageSink() = default;
    // MessageDialog: information, button "&Tamam".
    virtual void information(const QString &text) = 0;
    // ErrorDialog: faulty documents, button "&Tamam".
    virtual void error(const QString &text) = 0;
    // ConfirmationDialog: "&Evet" / "&Hayır", "&Hayır" pre-selected.
    // True only for "&Evet".
    virtual bool confirm(const QString &text) = 0;
};

} // namespace medrova::platform
