#pragma once
// A MessageSink that keeps what it was asked to show.
#include "platform/MessageSink.h"

#include <QStringList>

class RecordingMessageSink : public medrova::platform::MessageSink
{
public:
    void information(const QString &text) override { informations << text; }
    void error(const QString &text) override { errors << text; }
    bool confirm(const QString &text) override
    {
        confirmations << text;
        return false;
    }

    QStringList informations;
    QStringList errors;
    QStringList confirmations;
};
