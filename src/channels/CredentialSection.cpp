/*
 * Loads and saves one section's credentials through Settings, with the keys found by section name.
 * The password goes through readSecret() and writeSecret(), the other fields through plain reads
 * and writes. load() records the password it read and whether the keyring was readable, and save()
 * relies on both. Keyring problems are collected as notices until takeNotices(). If save() runs
 * before load(), any non-empty password is offered to the keyring.
 */
#include "CredentialSection.h"

#include "platform/Error.h"

#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace medrova::channels {

using platform::Error;

namespace {

platform::CredentialKeys credentialKeysOf(QStringView section)
{
    if (const auto keys = platform::findCredentialKeys(section))
        return *keys;
    // An unknown section fails at construction, naming the section.
    throw Error(u"Bu bölüm için kayıtlı bağlantı bilgisi yok: "_s + section.toString());
}

} // namespace

CredentialSection::CredentialSection(const platform::Settings &settings, QStringView section)
    : m_settings(settings)
    , m_keys(credentialKeysOf(section))
{
}

Credentials CredentialSection::load()
{
    Credentials stored;
    stored.pharmacyCode = m_settings.read(m_keys.pharmacyCode);
    if (m_keys.userName)
        stored.userName = m_settings.read(*m_keys.userName);

    const platform::SecretRead secret = m_settings.readSecret(m_keys.password);
    stored.password = secret.value;
    m_loadedPassword = secret.value;
    m_keyringReadable = secret.usable();
    if (!m_keyringReadable) {
        // The notice depends on whether the secret is still in the file: if so, the old-password
        // notice; otherwise, the password-not-read notice.
        const bool oldFileValue = secret.fromFile == platform::SecretRead::FromFile::LeftInFile;
        addNotice(QString::fromUtf16(oldFileValue ? CredentialTexts::OldPasswordNotMoved
                                                  : CredentialTexts::PasswordNotRead),
                  secret.detail);
    }
    return stored;
}

void CredentialSection::save(const Credentials &typed)
{
    // m_loadedPassword only changes on a successful write, so a failed write is tried again on the
    // next save().
    if (m_keyringReadable && typed.password != m_loadedPassword) {
        const platform::SecretResult written = m_settings.writeSecret(m_keys.password, typed.password);
        if (written.usable())
            m_loadedPassword = typed.password;
        else
            addNotice(QString::fromUtf16(CredentialTexts::PasswordNotKept), written.detail);
    }
    // The file is written after the keyring, so a file error is thrown only once the password has
    // been handled.
    m_settings.write(m_keys.pharmacyCode, typed.pharmacyCode);
    if (m_keys.userName)
        m_settings.write(*m_keys.userName, typed.userName);
}

QStringList CredentialSection::takeNotices()
{
    // Empties the list, so each notice is handed out once.
    return std::exchange(m_notices, {});
}

void CredentialSection::addNotice(const QString &text, const QString &detail)
{
    // For example, detail "a|b" gives "<text>|Ayrıntı: a/b".
    QString notice = text;
    // "|" would start a new line inside the keyring's own text.
    if (!detail.isEmpty())
        notice += u'|' + QString::fromUtf16(CredentialTexts::DetailPrefix) + QString(detail).replace(u'|', u'/');
    m_notices << notice;
}

} // namespace medrova::channels
