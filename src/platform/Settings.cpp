#include "Settings.h"

#include "Error.h"


using namespace Qt::Literals::StringLiterals;

namespace medrova::platform {

namespace {

// One keyring entry per section.
QString entryOf(const SettingKey &key)
{
    return key.section.toString();
}

} // namespace

Settings::Settings(SecretStore &secrets)
    : Settings(profilePlace(), secrets)
{
}

Settings::Settings(const ProfilePlace &place, SecretStore &secrets)
    : m_file(place.file, place.olderFiles)
    , m_secrets(&secrets)
{
}

Settings::Settings(QString iniFileName, SecretStore &secrets)
    : m_file(std::move(iniFileName))
    , m_secrets(&secrets)
{
}

QString Settings::defaultIniFileName()
{
    return profilePlace().file;
}

QString Settings::read(SettingId id) const
{
    const SettingKey &key = settingKey(id);
    QString value = key.secret ? readSecret(id).value : m_file.read(key.section.toString(), key.key.toString());
    if (value.isEmpty())
        value = key.defaultValue.toString();
    return value;
}

void Settings::write(SettingId id, const QString &value) const
{
    const SettingKey &key = settingKey(id);
    if (key.secret) {
        const SecretResult result = writeSecret(id, value);
        if (!result.usable()) {
            QString message = u"Şifre sistemin anahtar zincirine kaydedilemedi."_s;
            if (!result.detail.isEmpty())
                message += u'|' + result.detail;
            throw Error(message);
        }
        return;
    }
    m_file.write(key.section.toString(), key.key.toString(), value);
}

SecretRead Settings::readSecret(SettingId id) const
{
    const SettingKey &key = settingKey(id);
    Q_ASSERT(key.secret);
    const QString section = key.section.toString();
    const QString clearText = m_file.read(section, key.key.toString());
    if (clearText.isEmpty()) {
        SecretRead result;
        static_cast<SecretResult &>(result) = m_secrets->read(entryOf(key));
        return result;
    }

    // An older program's clear-text password: the newest value typed, so it
    // replaces what the keyring may hold. It leaves the file only once the
    // keyring has it, so it is never lost.
    SecretRead result;
    result.value = clearText;
    const SecretResult stored = m_secrets->write(entryOf(key), clearText);
    result.state = stored.usable() ? SecretState::Stored : stored.state;
    result.detail = stored.detail;
    result.fromFile = SecretRead::FromFile::LeftInFile;
    if (stored.usable()) {
        try {
            m_file.remove(section, key.key.toString());
            result.fromFile = SecretRead::FromFile::Moved;
        } catch (const Error &) {
            // The file cannot be rewritten now; the next read tries again,
            // and writing the dialog's other keys reports the file's trouble.
        }
    }
    return result;
}

SecretResult Settings::writeSecret(SettingId id, const QString &value) const
{
    const SettingKey &key = settingKey(id);
    Q_ASSERT(key.secret);
    return m_secrets->write(entryOf(key), value);
}

} // namespace medrova::platform
