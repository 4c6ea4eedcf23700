#pragma once
// The program's settings: "Medrova.ini" in the prefix's Windows folder, plus
// a separate store for secrets (passwords never go into the .ini file).
#include "ProfileFile.h"

#include <QHash>
#include <QString>
#include <memory>

namespace medrova::platform {

// Where secrets live. Passwords stay out of the .ini file, which any user of
// the machine can read; the session store keeps them until the program ends,
// and a store on the system's credential manager can replace it unchanged.
class SecretStore
{
public:
    virtual ~SecretStore() = default;
    virtual QString read(const QString &section, const QString &key) const = 0;
    virtual void write(const QString &section, const QString &key, const QString &value) = 0;
};

class SessionSecretStore final : public SecretStore
{
public:
    QString read(const QString &section, const QString &key) const override;
    void write(const QString &section, const QString &key, const QString &value) override;

private:
    QHash<QString, QString> m_values;
};

class Settings
{
public:
    // Settings on "Medrova.ini" in windowsFolder() of the current prefix,
    // secrets in the store shared by the whole session.
    Settings();
    // A null `secrets` means the session's shared store.
    Settings(QString iniFileName, std::shared_ptr<SecretStore> secrets);

    static QString defaultIniFileName();
    // "Sifre" in any section is a secret: read from and written to the
    // secret store only, never to the file.
    static bool isSecret(const QString &section, const QString &key);

    QString read(const QString &section, const QString &key) const;
    // Throws medrova::Error "Unable to write to <file>" on failure.
    void write(const QString &section, const QString &key, const QString &value) const;

    // Read with a default for the program's own settings (server hosts, ...).
    QString readOr(const QString &section, const QString &key, const QString &fallback) const;

    const ProfileFile &file() const { return m_file; }

private:
    ProfileFile m_file;
    std::shared_ptr<SecretStore> m_secrets;
};

} // namespace medrova::platform
