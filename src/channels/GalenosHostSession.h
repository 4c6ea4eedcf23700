#pragma once
// A conversation with the Galenos host program: a small 32-bit program that
// loads the 32-bit Galenos library, which a 64-bit program cannot load, and
// calls it on the program's behalf. One request per line on its input, one
// answer per line on its output:
//
//   (started with the library's path)  -> READY | LOAD-FAILED <system code>
//   CHECK                              -> OK | MISSING <entry point>
//   AYARLAR <window>                   -> OK | MISSING Ayarlar
//   FATURALARIYUKLE <window>           -> PATH <octets in hex> | UNTERMINATED | MISSING FaturalariYukle
//
// <window> is the application window handle in decimal. The host ends when
// its input closes.
#include <QByteArray>
#include <QProcess>
#include <QString>

#include <memory>
#include <optional>

namespace medrova::channels {

class GalenosHostSession
{
public:
    inline static const QString HostProgramName = QStringLiteral("GalenosHost.exe");

    // Starts `hostProgram` for `libraryFile` and waits for its word that the
    // library is loaded. Null with `problem` set (Turkish) when it is not.
    static std::unique_ptr<GalenosHostSession> start(const QString &hostProgram, const QString &libraryFile,
                                                     QString &problem);
    ~GalenosHostSession();
    GalenosHostSession(const GalenosHostSession &) = delete;
    GalenosHostSession &operator=(const GalenosHostSession &) = delete;

    // The first entry point the library lacks, or nothing.
    std::optional<QString> missingEntryPoint();
    void showSettings(quint32 applicationWindow);
    // The path's octets as the library gave them; empty when nothing was
    // fetched. Throws platform::Error as readLibraryString() does.
    QByteArray download(quint32 applicationWindow);

    qint64 processId() const;

private:
    GalenosHostSession() = default;
    // Sends `request` (empty: none) and waits for one answer line, with the
    // event loop running for everything but user input, since the library's
    // dialogs are owned by our window. Throws platform::Error when the host
    // has ended.
    QByteArray exchange(const QByteArray &request);

    QProcess m_process;
    QByteArray m_pending;
};

} // namespace medrova::channels
