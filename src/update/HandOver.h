#pragma once
// The hand-over file: what the program tells its update companion before it
// closes. It lies beside the companion as "DelFile.Txt", UTF-8, one
// "Key=Value" per line (CR LF written; any line end read):
//
//   MedrovaHandOver=1
//   ProcessId=<the program's process id>
//   Program=<absolute path of the program's executable>
//   Download=<absolute path of the verified new executable>
//   Sha256=<its SHA-256, 64 hex digits>
//   StartWaitSeconds=<how long the new version has to report that it runs>
//
// Paths are the host's own (no Windows path mapping in the companion). The
// last key is optional. Shared with the companion: Qt Core only.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace medrova::update {

inline constexpr char16_t HandOverFileName[] = u"DelFile.Txt";
inline constexpr int DefaultStartWaitSeconds = 60;

struct HandOver
{
    qint64 processId = 0;
    QString programFile;
    QString downloadedFile;
    QByteArray sha256; // 64 hex digits
    int startWaitSeconds = DefaultStartWaitSeconds;

    bool operator==(const HandOver &) const = default;
};

// The file's octets. Throws medrova::platform::Error for what the file cannot hold
// (a path with a line break, a relative path, a malformed hash).
QByteArray formatHandOver(const HandOver &handOver);

// Nothing for anything but a complete, well-formed file: the first line
// "MedrovaHandOver=1", every key once, a process id above 0, absolute paths,
// a hash of 64 hex digits, a wait of 1 to 3600 seconds.
std::optional<HandOver> parseHandOver(QByteArrayView bytes);

// Writes the file at `hostFile`, replacing any earlier one in one step.
// Throws medrova::platform::Error naming the file and the system's reason.
void writeHandOverFile(const QString &hostFile, const HandOver &handOver);

// Nothing when the file is missing, unreadable, larger than a hand-over
// file can be, or does not parse.
std::optional<HandOver> readHandOverFile(const QString &hostFile);

} // namespace medrova::update
