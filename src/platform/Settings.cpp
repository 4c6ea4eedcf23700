#include "Settings.h"

#include "Error.h"
#include "WindowsPath.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;

namespace medrova::platform {

namespace {

QString secretKey(const QString &section, const QString &key)
{
    return section.toCaseFolded() + u'\n' + key.toCaseFolded();
}

// One store for the whole run, so a password typed in one dialog is offered
// again by the next Settings object of the same session.
std::shared_ptr<SecretStore> sessionSecrets()
{
    static const std::shared_ptr<SecretStore> store = std::make_shared<SessionSecretStore>();
    return store;
}

} // namespace

QString SessionSecretStore::read(const QString &section, const QString &key) const
{
    return m_values.value(secretKey(section, key));
}

void SessionSecretStore::write(const QString &section, const QString &key, const QString &value)
{
    m_values.insert(secretKey(section, key), value);
}

Settings::Settings()
    : Settings(defaultIniFileName(), sessionSecrets())
{
}

Settings::Settings(QString iniFileName, std::shared_ptr<SecretStore> secrets)
    : m_file(std::move(iniFileName))
    , m_secrets(secrets ? std::move(secrets) : sessionSecrets())
{
}

QString Settings::defaultIniFileName()
{
    return hostPath(u"c:\\windows\\Medrova.ini"_s);
}

bool Settings::isSecret(const QString &section, const QString &key)
{
    Q_UNUSED(section);
    return key.compare(u"Sifre"_s, Qt::CaseInsensitive) == 0;
}

QString Settings::read(const QString &section, const QString &key) const
{
    if (isSecret(section, key))
        return m_secrets->read(section, key);
    return m_file.read(section, key);
}

void Settings::write(const QString &section, const QString &key, const QString &value) const
{
    if (isSecret(section, key)) {
        m_secrets->write(section, key, value);
        return;
    }
    // The Windows folder always exists on Windows; a fresh prefix may lack it.
    QDir().mkpath(QFileInfo(m_file.fileName()).absolutePath());
    m_file.write(section, key, value);
}

QString Settings::readOr(const QString &section, const QString &key, const QString &fallback) const
{
    const QString value = read(section, key);
    return value.isEmpty() ? fallback : value;
}

} // namespace medrova::platform
