/*
 * Writes and reads the hand-over file between the program and its companion. The file starts with
 * a magic line carrying version 1, followed by Key=Value lines ended by CR LF. formatHandOver
 * refuses to write invalid data, and parseHandOver rejects anything malformed. Both apply the same
 * checks: a positive process id, absolute single-line paths, SHA-256 hex, and a wait of 1 to 3600
 * seconds. Writing replaces the file in one step, and reading stops at 64 KiB.
 */
#include "HandOver.h"

#include "Sha256.h"

#include "platform/Error.h"
#include "platform/FileReplace.h"

#include <QDir>
#include <QFile>
#include <QMap>

using namespace Qt::Literals::StringLiterals;

namespace medrova::update {

using platform::Error;

namespace {

constexpr QByteArrayView Magic = "MedrovaHandOver";
constexpr qint64 MaxFileSize = 64 * 1024;

bool isUsablePath(const QString &path)
{
    return !path.isEmpty() && QDir::isAbsolutePath(path) && !path.contains(u'\r') && !path.contains(u'\n');
}

std::optional<qint64> readNumber(QByteArrayView text)
{
    // Accepts only 1 to 18 ASCII digits, so the value cannot overflow qint64 (eighteen nines is
    // below 2^63). Signs, blanks and an empty value are rejected.
    if (text.isEmpty() || text.size() > 18)
        return std::nullopt;
    qint64 value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

QString fileError(const QString &file, const QString &reason)
{
    return u"Güncelleme bilgisi \""_s + QDir::toNativeSeparators(file) + u"\" dosyasına yazılamadı: "_s + reason;
}

} // namespace

QByteArray formatHandOver(const HandOver &handOver)
{
    if (handOver.processId <= 0 || !isUsablePath(handOver.programFile) || !isUsablePath(handOver.downloadedFile)
        || !isSha256Hex(handOver.sha256) || handOver.startWaitSeconds < 1 || handOver.startWaitSeconds > 3600)
        throw Error(u"Güncelleme bilgisi eksik ya da hatalı."_s);
    QByteArray bytes;
    bytes += Magic.toByteArray() + "=1\r\n";
    bytes += "ProcessId=" + QByteArray::number(handOver.processId) + "\r\n";
    bytes += "Program=" + handOver.programFile.toUtf8() + "\r\n";
    bytes += "Download=" + handOver.downloadedFile.toUtf8() + "\r\n";
    // The hash is written in lower case, and the parser lower-cases as well, so both cases compare
    // equal.
    bytes += "Sha256=" + handOver.sha256.toLower() + "\r\n";
    bytes += "StartWaitSeconds=" + QByteArray::number(handOver.startWaitSeconds) + "\r\n";
    return bytes;
}

std::optional<HandOver> parseHandOver(QByteArrayView bytes)
{
    QByteArray text = bytes.toByteArray();
    // CR LF, CR alone and LF alone all end a line; the empty lines this produces are skipped
    // below.
    text.replace("\r\n", "\n");
    text.replace('\r', '\n');
    const QList<QByteArray> lines = text.split('\n');
    if (lines.isEmpty() || lines.front() != Magic.toByteArray() + "=1")
        return std::nullopt;

    QMap<QByteArray, QByteArray> values;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines[i];
        if (line.isEmpty())
            continue;
        // A line without '=' or with an empty key rejects the whole file, and so does a repeated
        // key. Unknown keys are stored but never read, and a value may itself contain '='.
        const qsizetype equals = line.indexOf('=');
        if (equals <= 0)
            return std::nullopt;
        const QByteArray key = line.left(equals);
        if (values.contains(key))
            return std::nullopt;
        values.insert(key, line.mid(equals + 1));
    }

    HandOver handOver;
    const auto processId = readNumber(values.value("ProcessId"));
    if (!processId || *processId <= 0)
        return std::nullopt;
    handOver.processId = *processId;
    handOver.programFile = QString::fromUtf8(values.value("Program"));
    handOver.downloadedFile = QString::fromUtf8(values.value("Download"));
    if (!isUsablePath(handOver.programFile) || !isUsablePath(handOver.downloadedFile))
        return std::nullopt;
    handOver.sha256 = values.value("Sha256").toLower();
    if (!isSha256Hex(handOver.sha256))
        return std::nullopt;
    // When StartWaitSeconds is absent, the HandOver default stays.
    if (values.contains("StartWaitSeconds")) {
        const auto wait = readNumber(values.value("StartWaitSeconds"));
        if (!wait || *wait < 1 || *wait > 3600)
            return std::nullopt;
        handOver.startWaitSeconds = int(*wait);
    }
    return handOver;
}

void writeHandOverFile(const QString &hostFile, const HandOver &handOver)
{
    const QByteArray bytes = formatHandOver(handOver);
    if (const auto failure = platform::replaceFile(hostFile, bytes))
        throw Error(fileError(hostFile, failure->reason));
}

std::optional<HandOver> readHandOverFile(const QString &hostFile)
{
    QFile file(hostFile);
    // A file larger than 64 KiB, or one that cannot be opened, counts as no hand-over at all.
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaxFileSize)
        return std::nullopt;
    return parseHandOver(file.read(MaxFileSize));
}

} // namespace medrova::update
