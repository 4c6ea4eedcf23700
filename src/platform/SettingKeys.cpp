/*
 * Looks up settings and credential key sets by name by scanning the tables of SettingKeys.h in
 * order. Section and key are compared without regard to case, the first match wins, and an unknown
 * name gives nothing.
 */
#include "SettingKeys.h"

namespace medrova::platform {

std::optional<SettingId> findSetting(QStringView section, QStringView key)
{
    for (const SettingKey &entry : SettingKeyTable) {
        if (entry.section.compare(section, Qt::CaseInsensitive) == 0
            && entry.key.compare(key, Qt::CaseInsensitive) == 0)
            return entry.id;
    }
    return std::nullopt;
}

std::optional<CredentialKeys> findCredentialKeys(QStringView section)
{
    for (const CredentialKeys &entry : CredentialKeyTable) {
        if (entry.section.compare(section, Qt::CaseInsensitive) == 0)
            return entry;
    }
    return std::nullopt;
}

} // namespace medrova::platform
