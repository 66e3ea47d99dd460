// The GUI application of the fuzz targets that draw text (metafiles): fonts
// need one, and the offscreen platform needs no display.
#pragma once

#include <QGuiApplication>
#include <cstdlib>

namespace quorvel::fuzz {

// Call from LLVMFuzzerInitialize; returns its result.
inline int startGuiApplication(int* argc, char*** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0); // a platform the caller set wins
    static QGuiApplication app(*argc, *argv);
    return 0;
}

} // namespace quorvel::fuzz
