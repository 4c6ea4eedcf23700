#pragma once
// Every setting the program keeps, in one table: its section and key in
// "Medrova.ini", its default, and whether it is a secret. Secrets (the
// passwords) live in the user's keyring, one entry per section, and never in
// the file, which every user of the machine can read.
#include <QStringView>

#include <array>
#include <optional>

namespace medrova::platform {

enum class SettingId {
    DilekVergiNo,
    EmekEczKod,
    EmekIsim,
    EmekSifre,
    MeltemEczKod,
    MeltemSifre,
    YusufpasaEczKod,
    YusufpasaSifre,
    LokmanEczKod,
    LokmanSifre,
    ServerDilek,
    ServerEmekAnadolu,
    ServerEmekAvrupa,
    ServerMeltem,
    ServerYusufpasa,
    ServerLokman,
    ServerLoreal,
    ServerUpdate,
    LorealEczaneNo,
    LorealKullanici,
    LorealSifre,
    HelpServer,
};

struct SettingKey
{
    SettingId id;
    QStringView section;
    QStringView key;
    // Read when the value is empty (a missing file, section or key included).
    QStringView defaultValue;
    bool secret = false;
};

namespace SettingSections {
inline constexpr QStringView Dilek = u"Dilek";
inline constexpr QStringView Emek = u"Emek";
inline constexpr QStringView Meltem = u"Meltem";
inline constexpr QStringView Yusufpasa = u"Yusufpasa";
inline constexpr QStringView Lokman = u"Lokman";
inline constexpr QStringView Servers = u"Sunucular";
inline constexpr QStringView Loreal = u"Loreal";
inline constexpr QStringView Medrova = u"Medrova";
} // namespace SettingSections

// The table, in the order of SettingId.
inline constexpr std::array<SettingKey, 22> SettingKeyTable{{
    {SettingId::DilekVergiNo, SettingSections::Dilek, u"VergiNo", u"", false},
    {SettingId::EmekEczKod, SettingSections::Emek, u"EczKod", u"", false},
    {SettingId::EmekIsim, SettingSections::Emek, u"Isim", u"", false},
    {SettingId::EmekSifre, SettingSections::Emek, u"Sifre", u"", true},
    {SettingId::MeltemEczKod, SettingSections::Meltem, u"EczKod", u"", false},
    {SettingId::MeltemSifre, SettingSections::Meltem, u"Sifre", u"", true},
    {SettingId::YusufpasaEczKod, SettingSections::Yusufpasa, u"EczKod", u"", false},
    {SettingId::YusufpasaSifre, SettingSections::Yusufpasa, u"Sifre", u"", true},
    {SettingId::LokmanEczKod, SettingSections::Lokman, u"EczKod", u"", false},
    {SettingId::LokmanSifre, SettingSections::Lokman, u"Sifre", u"", true},
    {SettingId::ServerDilek, SettingSections::Servers, u"Dilek", u"", false},
    {SettingId::ServerEmekAnadolu, SettingSections::Servers, u"EmekAnadolu", u"", false},
    {SettingId::ServerEmekAvrupa, SettingSections::Servers, u"EmekAvrupa", u"", false},
    {SettingId::ServerMeltem, SettingSections::Servers, u"Meltem", u"", false},
    {SettingId::ServerYusufpasa, SettingSections::Servers, u"Yusufpasa", u"", false},
    {SettingId::ServerLokman, SettingSections::Servers, u"Lokman", u"", false},
    {SettingId::ServerLoreal, SettingSections::Servers, u"Loreal", u"", false},
    {SettingId::ServerUpdate, SettingSections::Servers, u"Guncelleme", u"", false},
    {SettingId::LorealEczaneNo, SettingSections::Loreal, u"EczaneNo", u"", false},
    // The program's own account at the Loreal service; a changed account
    // needs no new build.
    {SettingId::LorealKullanici, SettingSections::Loreal, u"Kullanici", u"Rk8wQz3NmV5dXa1G", false},
    {SettingId::LorealSifre, SettingSections::Loreal, u"Sifre", u"Wb4nMh7QcE2sKd9PoL6gTy3UfA8xRj1V", true},
    {SettingId::HelpServer, SettingSections::Medrova, u"YardimSunucusu", u"http://www.kirvo.com.tr", false},
}};

constexpr const SettingKey &settingKey(SettingId id)
{
    return SettingKeyTable[static_cast<std::size_t>(id)];
}

constexpr bool settingKeyTableInOrder()
{
    for (std::size_t i = 0; i < SettingKeyTable.size(); ++i) {
        if (static_cast<std::size_t>(SettingKeyTable[i].id) != i)
            return false;
    }
    return true;
}
static_assert(settingKeyTableInOrder(), "SettingKeyTable must list the keys in the order of SettingId");

// The key of `section` and `key`, compared without regard to case as the
// profile functions do; nothing when the table has no such key.
std::optional<SettingId> findSetting(QStringView section, QStringView key);

// The keys of a section whose dialog asks for credentials ("Emek",
// "Meltem", "Yusufpasa", "Lokman").
struct CredentialKeys
{
    QStringView section;
    SettingId pharmacyCode;            // "EczKod"
    std::optional<SettingId> userName; // "Isim", Emek only
    SettingId password;                // "Sifre", a secret
};

inline constexpr std::array<CredentialKeys, 4> CredentialKeyTable{{
    {SettingSections::Emek, SettingId::EmekEczKod, SettingId::EmekIsim, SettingId::EmekSifre},
    {SettingSections::Meltem, SettingId::MeltemEczKod, std::nullopt, SettingId::MeltemSifre},
    {SettingSections::Yusufpasa, SettingId::YusufpasaEczKod, std::nullopt, SettingId::YusufpasaSifre},
    {SettingSections::Lokman, SettingId::LokmanEczKod, std::nullopt, SettingId::LokmanSifre},
}};

// The credential keys of `section` (case-insensitive); nothing for any other section.
std::optional<CredentialKeys> findCredentialKeys(QStringView section);

} // namespace medrova::platform
