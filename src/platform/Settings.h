#pragma once
// The program's settings: "Medrova.ini" in the prefix's Windows folder, plus
// a separate store for secrets (passwords never go into the .ini file).
#include "ProfileFile.h"

#include <QHash>
#include <QString>
#include <memory>

namespace medrova::platform {

// Where secrets live. The default keeps them for the running session only.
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
    // Settings on "Medrova.ini" in windowsFolder() of the current prefix.
    Settings();
    Settings(QString iniFileName, std::shared_ptr<SecretStore> secrets);

    static QString defaultIniFileName();
    // "Sifre" in any section is a secret.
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
