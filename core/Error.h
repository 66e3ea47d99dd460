// The one exception type of Quorvel's core: an error with a message meant for
// the user. Handlers let it travel up to the application's error box, the CLI
// prints it; nothing else is carried. The message is kept on one line: control
// characters that came in with a path or a game code are escaped here.
#pragma once

#include "core/DisplayText.h"

#include <QString>
#include <stdexcept>

namespace quorvel {

class Error : public std::runtime_error {
public:
    explicit Error(const QString& message)
        : std::runtime_error(displayText(message).toStdString())
        , message_(displayText(message))
    {
    }
    QString message() const { return message_; }

private:
    QString message_;
};

} // namespace quorvel
