// A scripted stand-in for the packer: it records its arguments, working
// directory and the listing of the page folder, then writes DOCUMENT.DAT (or
// fails, or writes nothing, as asked).
#pragma once

#include "tests/support/TestFiles.h"

#include <QFile>
#include <QStringList>

namespace quorvel::test {

struct StandInPacker {
    enum class Behaviour { Write, WriteNothing, ExitWithError };

    // Writes folvane.exe and cygwin1.dll into `programDir`; records go to `recordDir`.
    static void install(const QString& programDir, const QString& recordDir, Behaviour behaviour = Behaviour::Write)
    {
        QString tail;
        switch (behaviour) {
        case Behaviour::Write:
            tail = QStringLiteral("printf 'document %s\\n' \"$1\" > DOCUMENT.DAT\n");
            break;
        case Behaviour::WriteNothing:
            break;
        case Behaviour::ExitWithError:
            tail = QStringLiteral("printf 'half' > DOCUMENT.DAT\nexit 3\n");
            break;
        }
        installScript(programDir, recordDir, tail);
    }

    // As install, with `tail` as the rest of the script after the records
    // are written (the page folder is "$2", the data folder the current one).
    static void installScript(const QString& programDir, const QString& recordDir, const QString& tail)
    {
        const QString body = QStringLiteral("#!/bin/sh\n"
                                            "printf '%s\\n' \"$@\" > '%1/args'\n"
                                            "pwd > '%1/cwd'\n"
                                            "ls -A \"$2\" > '%1/listing'\n")
                                 .arg(recordDir)
            + tail;
        const QString packer = programDir + QStringLiteral("/folvane.exe");
        writeBytes(packer, body.toUtf8());
        QFile::setPermissions(packer, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        writeBytes(programDir + QStringLiteral("/cygwin1.dll"), "");
    }

    static QStringList recorded(const QString& recordDir, const char* what)
    {
        QFile file(recordDir + QLatin1Char('/') + QLatin1String(what));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
};

} // namespace quorvel::test
