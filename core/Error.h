// The one exception type of Quorvel's core: an error with a message meant for
// the user. Handlers let it travel up to the application's error box, the CLI
// prints it; nothing else is carried.
#pragma once

#include <QString>
#include <stdexcept>

namespace quorvel {

class Error : public std::runtime_error {
public:
    explicit Error(const QString& message)
        : std::runtime_error(message.toStdString())
        , message_(message)
    {
    }
    QString message() const { return message_; }

private:
    QString message_;
};

} // namespace quorvel
