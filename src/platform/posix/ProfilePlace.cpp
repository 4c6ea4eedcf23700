// In a Wine prefix the settings file stays where the profile functions put
// it: the prefix's Windows folder, which the user owns.
#include "platform/ProfilePlace.h"

#include "platform/WindowsPath.h"

using namespace Qt::Literals::StringLiterals;

namespace medrova::platform {

ProfilePlace profilePlace(const QString &fileName)
{
    return ProfilePlace{existingHostPath(u"c:\\windows\\"_s + fileName), {}};
}

} // namespace medrova::platform
