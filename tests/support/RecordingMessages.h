#pragma once
// A MessageSink that keeps every text it was asked to show and answers each
// question with `answer`.
#include "platform/MessageSink.h"

#include <QStringList>

struct RecordingMessages : medrova::platform::MessageSink
{
    QStringList informations, errors, questions;
    bool answer = false;

    void information(const QString &text) override { informations << text; }
    void error(const QString &text) override { errors << text; }
    bool confirm(const QString &text) override
    {
        questions << text;
        return answer;
    }
};
