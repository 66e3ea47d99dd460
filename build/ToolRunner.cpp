// Placeholder until the tool runner lands.
#include "build/ToolRunner.h"

namespace quorvel {

RunResult runProgram(const QString&, const QStringList&, const QString&, bool, const EventPump&) { return {}; }

int RunAndWait(const QString&, const QString&, const QStringList&, const QString&, unsigned short, bool,
               const EventPump&)
{
    return -1;
}

bool RemoveFolderTree(const QString&, QString* error)
{
    // The caller may pass null when it has no use for the reason, so the message is stored only
    // when there is a string to take it.
    if (error)
        *error = QStringLiteral("not implemented");
    return false;
}

} // namespace quorvel
