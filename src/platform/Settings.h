#pragma once
// The program's settings: the keys of SettingKeyTable, the plain ones in
// "Medrova.ini" (ProfilePlace.h says where), the secrets in the user's
// keyring (SecretStore). Nothing is cached: every call reads or writes at once.
#include "ProfileFile.h"
#include "ProfilePlace.h"
#include "SecretStore.h"
#include "SettingKeys.h"

#include <QString>

namespace medrova::platform {

// A secret as the settings give it: the keyring's answer, or the clear-text
// value that an older program left in the file.
struct SecretRead : SecretResult
{
    enum class FromFile {
        No,      // the value (or nothing) came from the keyring
        Moved,   // it came from the file, is now in the keyring and no longer in the file
        LeftInFile, // it came from the file and stays there: the keyring could not take
                    // it (state tells why) or the file could not be rewritten
    };
    FromFile fromFile = FromFile::No;
};

class Settings
{
public:
    // "Medrova.ini" at profilePlace().
    explicit Settings(SecretStore &secrets);
    Settings(QString iniFileName, SecretStore &secrets);
    Settings(const ProfilePlace &place, SecretStore &secrets);

    // The file written: profilePlace().file.
    static QString defaultIniFileName();

    // A plain key: the file's value, or the key's default when that is empty.
    // A secret: readSecret()'s value, or the default when it is empty (nothing
    // stored, or the keyring cannot be used). Never throws.
    QString read(SettingId id) const;

    // A plain key goes to the file: throws medrova::platform::Error "Unable to write to
    // <file>" on failure. A secret goes to the keyring (writeSecret()): throws
    // medrova::platform::Error with a Turkish message when the keyring cannot keep it.
    void write(SettingId id, const QString &value) const;

    // The secret of `id` from the keyring. A clear-text value that an older
    // program wrote into the file under the same key is moved into the keyring
    // first and removed from the file once the keyring holds it; the file is
    // shared by every user of the machine, the keyring is the user's own.
    SecretRead readSecret(SettingId id) const;
    // Keeps the secret in the keyring (an empty value removes it). Never
    // writes it anywhere else.
    SecretResult writeSecret(SettingId id, const QString &value) const;

    const ProfileFile &file() const { return m_file; }
    SecretStore &secrets() const { return *m_secrets; }

private:
    ProfileFile m_file;
    SecretStore *m_secrets;
};

} // namespace medrova::platform
