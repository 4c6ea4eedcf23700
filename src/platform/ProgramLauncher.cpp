#include "ProgramLauncher.h"

#include <QFile>
#include <QtEndian>

using namespace Qt::Literals::StringLiterals;

namespace medrova::platform {

std::optional<quint16> peMachine(const QString &hostFile)
{
    QFile file(hostFile);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray dosHeader = file.read(64);
    if (dosHeader.size() < 64 || !dosHeader.startsWith("MZ"))
        return std::nullopt;
    // e_lfanew: where the PE header starts.
    const quint32 peOffset = qFromLittleEndian<quint32>(dosHeader.constData() + 0x3C);
    if (peOffset > file.size() - 4 || !file.seek(peOffset))
        return std::nullopt;
    const QByteArray header = file.read(6);
    if (header.size() < 4 || !header.startsWith(QByteArrayView("PE\0\0", 4)))
        return std::nullopt;
    // The machine field follows the signature; a file cut short there is
    // still a PE file of unknown machine.
    return header.size() == 6 ? qFromLittleEndian<quint16>(header.constData() + 4) : quint16(0);
}

quint16 thisPeMachine()
{
#if defined(Q_PROCESSOR_X86_64)
    return PeMachineAmd64;
#elif defined(Q_PROCESSOR_X86_32)
    return PeMachineI386;
#elif defined(Q_PROCESSOR_ARM_64)
    return PeMachineArm64;
#else
    return 0;
#endif
}

bool isWindowsExecutable(const QString &hostFile)
{
    return peMachine(hostFile).has_value();
}

namespace {

// One argument as the C runtime reads it back: quoted when it is empty or
// holds a blank or a quote; backslashes doubled only where they come before
// a quote (a written one or the closing one).
QString quoteArgument(const QString &argument)
{
    const bool needsQuotes = argument.isEmpty() || argument.contains(u' ') || argument.contains(u'\t')
        || argument.contains(u'\n') || argument.contains(u'\v') || argument.contains(u'"');
    if (!needsQuotes)
        return argument;
    QString quoted = u"\""_s;
    qsizetype backslashes = 0;
    for (const QChar c : argument) {
        if (c == u'\\') {
            ++backslashes;
            continue;
        }
        if (c == u'"') {
            quoted += QString(backslashes * 2 + 1, u'\\');
            quoted += c;
        } else {
            quoted += QString(backslashes, u'\\');
            quoted += c;
        }
        backslashes = 0;
    }
    quoted += QString(backslashes * 2, u'\\');
    quoted += u'"';
    return quoted;
}

} // namespace

QString windowsArgumentText(const QStringList &arguments)
{
    QString text;
    for (const QString &argument : arguments) {
        if (!text.isEmpty())
            text += u' ';
        text += quoteArgument(argument);
    }
    return text;
}

QString windowsCommandLine(const QString &program, const QStringList &arguments)
{
    // The program name is read up to the next quote, without escapes
    // (a path cannot hold a quote anyway).
    QString line = u'"' + program + u'"';
    if (!arguments.isEmpty())
        line += u' ' + windowsArgumentText(arguments);
    return line;
}

} // namespace medrova::platform
