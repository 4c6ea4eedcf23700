#pragma once
// The user's credential store: the system keyring through QtKeychain (Secret
// Service on Linux, Credential Manager on Windows). One entry per settings
// section under one service name ("Medrova"). Nothing ever falls back to a
// file: when the keyring cannot be used the caller is told and keeps nothing.
//
// The keyring answers asynchronously; the calls here wait for the answer in a
// local event loop (user input is held back meanwhile) for at most the
// store's time-out, so a keyring that never answers cannot hang a dialog.
// A QCoreApplication must exist.
#include <QString>

#include <chrono>

namespace medrova::platform {

enum class SecretState {
    Stored,      // the entry holds a value (read), or the value was kept (write, remove)
    NotStored,   // nothing stored under the entry (read): an empty field
    Unavailable, // the keyring cannot be used: no Secret Service, locked or missing
                 // collection, a prompt that cannot be shown, access denied, no answer
    Failed,      // any other error of the keyring
};

struct SecretResult
{
    SecretState state = SecretState::NotStored;
    QString value;  // the secret read (with SecretRead also a clear-text value from the file)
    QString detail; // the keyring's own explanation of a failure, for the user to pass on

    // True for Stored and NotStored: the keyring did its work.
    bool usable() const { return state == SecretState::Stored || state == SecretState::NotStored; }
};

class SecretStore
{
public:
    static constexpr std::chrono::milliseconds DefaultTimeout{10'000};
    static constexpr char16_t DefaultService[] = u"Medrova";

    explicit SecretStore(QString service = QString::fromUtf16(DefaultService),
                         std::chrono::milliseconds timeout = DefaultTimeout);

    const QString &service() const { return m_service; }
    std::chrono::milliseconds timeout() const { return m_timeout; }

    // Blocking, at most timeout(). Never throws.
    SecretResult read(const QString &entry) const;
    // An empty value removes the entry, so that it reads as NotStored.
    SecretResult write(const QString &entry, const QString &value) const;
    // Removing an entry that does not exist succeeds.
    SecretResult remove(const QString &entry) const;

    // True once the keyring has let a request time out. Its requests run one
    // after another, so every later one would wait behind the lost one: from
    // then on this store answers Unavailable at once.
    bool unresponsive() const { return m_unresponsive; }

private:
    enum class Operation { Read, Write, Remove };
    SecretResult run(Operation operation, const QString &entry, const QString &value) const;

    QString m_service;
    std::chrono::milliseconds m_timeout;
    mutable bool m_unresponsive = false;
};

} // namespace medrova::platform
