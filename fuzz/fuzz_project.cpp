// Feeds arbitrary bytes to the project reader. A project it accepts must
// write and read back as the same value (paths, preparation, choices and
// unknown keys), and a refusal must be an Error, never a crash.
#include "core/Error.h"
#include "project/Project.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace quorvel;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString folder = QStringLiteral("/projects/book");
    Project project;
    try {
        project = parseProject(bytes, folder, QStringLiteral("fuzz.quorvel"));
    } catch (const Error&) {
        return 0;
    }
    // Written into the same folder and read again: the same project.
    const QByteArray written = formatProject(project, folder);
    Project again;
    try {
        again = parseProject(written, folder, QStringLiteral("written.quorvel"));
    } catch (const Error&) {
        std::abort(); // the writer made a file its reader refuses
    }
    if (!(again == project))
        std::abort();
    // Written into another folder, the entries keep their absolute paths.
    const Project moved = parseProject(formatProject(project, QStringLiteral("/elsewhere")),
        QStringLiteral("/elsewhere"), QStringLiteral("moved.quorvel"));
    if (!(moved == project))
        std::abort();
    return 0;
}
