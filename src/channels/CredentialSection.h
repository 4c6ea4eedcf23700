#pragma once
// The stored credentials of one wholesaler ("Emek", "Meltem", "Yusufpasa",
// "Lokman") as the credential dialogs load and save them: the pharmacy code
// (and Emek's user name) in "Medrova.ini", the password in the user's keyring.
// Keyring trouble never stops a dialog: it becomes a notice for the user, the
// password typed is still handed to the caller, and it is kept nowhere else.
#include "platform/Settings.h"

#include <QString>
#include <QStringList>
#include <QStringView>

namespace medrova::channels {

struct Credentials
{
    QString pharmacyCode; // "EczKod"
    QString userName;     // "Isim" (Emek only)
    QString password;     // "Sifre", in the keyring
};

namespace CredentialTexts {
// The keyring could not be read when the dialog opened.
inline constexpr char16_t PasswordNotRead[] =
    u"Kayıtlı şifre sistemin anahtar zincirinden okunamadı.|"
    u"Şifrenizi yazarak devam edebilirsiniz; yazdığınız şifre bu bağlantıda kullanılacak, "
    u"ancak anahtar zinciri kullanılamadığı için saklanmayacak.";
// The keyring could not keep the password typed.
inline constexpr char16_t PasswordNotKept[] =
    u"Şifre sistemin anahtar zincirine kaydedilemedi; bu oturumda saklanmayacak.|"
    u"Yazdığınız şifre bu bağlantıda kullanılacak; bir dahaki sefere yeniden yazmanız gerekecek.";
// An older program's clear-text password could not be moved into the keyring.
inline constexpr char16_t OldPasswordNotMoved[] =
    u"Medrova.ini dosyasındaki eski şifre sistemin anahtar zincirine taşınamadı.|"
    u"Şifre şimdilik dosyada kalıyor; anahtar zinciri kullanılabilir olduğunda taşınacak.";
// Put before the keyring's own explanation, on a line of its own.
inline constexpr char16_t DetailPrefix[] = u"Ayrıntı: ";
} // namespace CredentialTexts

class CredentialSection
{
public:
    // Throws medrova::platform::Error for a section that holds no credentials.
    CredentialSection(const platform::Settings &settings, QStringView section);

    const platform::CredentialKeys &keys() const { return m_keys; }

    // Reads the code (and user name) from the file and the password from the
    // keyring; an older program's clear-text password in the file is moved
    // into the keyring first. Never throws: keyring trouble becomes a notice.
    Credentials load();

    // Writes the code (and user name) to the file, also when they are empty,
    // and the password to the keyring when it differs from what load() gave
    // (an empty one removes the entry). The password is not offered to a
    // keyring that could not be read at load(): that notice already said it
    // will not be kept. Throws medrova::platform::Error "Unable to write to <file>"
    // when the file cannot be written; the password is saved before that.
    void save(const Credentials &typed);

    // What the user should be told about the keyring ("|" starts a new line),
    // gathered by load() and save(); each notice is handed out once.
    QStringList takeNotices();

private:
    void addNotice(const QString &text, const QString &detail);

    platform::Settings m_settings;
    platform::CredentialKeys m_keys;
    QString m_loadedPassword;
    bool m_keyringReadable = true;
    QStringList m_notices;
};

} // namespace medrova::channels
