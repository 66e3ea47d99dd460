// Decodes arbitrary bytes as a WMF picture and renders what decodes.
#include "pictures/Decoder.h"

#include <QGuiApplication>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Text rendering needs a GUI application; the offscreen platform needs no display.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    quorvel::DecodeRequest request;
    request.bytes = std::span(data, size);
    const quorvel::DecodeResult result = quorvel::decodeWmf(request);
    if (result.ok())
        result.picture->render(QSize(64, 64));
    return 0;
}
