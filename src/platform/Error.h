#pragma once
// The program's one error type: carries a user-facing (Turkish or engine)
// message. Thrown by core code, caught at the edge of each user action.
#include <QString>
#include <stdexcept>

namespace medrova::platform {

class Error : public std::runtime_error
{
public:
    explicit Error(const QString &message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {
    }
    const QString &message() const noexcept { return m_message; }

private:
    QString m_message;
};

// The message an error shows: ours carry it in full, others their what().
inline QString messageOf(const std::exception &error)
{
    if (const auto *own = dynamic_cast<const Error *>(&error))
        return own->message();
    return QString::fromLocal8Bit(error.what());
}

} // namespace medrova::platform
