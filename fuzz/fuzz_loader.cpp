// libFuzzer target for every decoder of the picture-format table: the first
// byte picks the table entry, the rest is the file. Decoding runs with the
// page's draw size (as the build does) and a success is rendered small.
#include "pages/PageLayout.h"
#include "pictures/PictureLoader.h"

#include <QGuiApplication>
#include <cstddef>
#include <cstdint>

// Metafiles draw text, which needs a GUI application (offscreen).
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

constexpr std::int64_t kMaxRenderedPixels = 16 << 20;

// Thrown by the memory budget of the TIFF and WebP decoders, which take it
// outside the libraries' frames: a picture within the decoders' limits but
// past the fuzzer's memory mark is skipped.
struct TooLargeForTheFuzzer { };
constexpr std::uint64_t kMaxReserved = 256u << 20;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace quorvel;
    if (size < 1)
        return 0;
    const auto formats = pictureFormats();
    const PictureFormat& format = formats[data[0] % formats.size()];

    DecodeRequest request;
    request.bytes = std::span(data + 1, size - 1);
    request.drawSize = [](QSize nominal) { return pageLayoutFor(nominal).drawn; };
    if (format.decode == &decodeTiff || format.decode == &decodeWebp) {
        request.reserveMemory = [](std::uint64_t bytes) {
            if (bytes > kMaxReserved)
                throw TooLargeForTheFuzzer {};
        };
    }
    DecodeResult result;
    try {
        result = format.decode(request);
    } catch (const TooLargeForTheFuzzer&) {
        return 0;
    }
    if (result.ok()) {
        const QSize nominal = result.picture->size();
        if (nominal.isEmpty())
            __builtin_trap(); // a decoded picture always has pixels
        // Scaling is linear in the pixels; under the sanitizers a picture
        // near the 1 GiB cap takes longer than the fuzzer's timeout.
        if (std::int64_t(nominal.width()) * nominal.height() <= kMaxRenderedPixels)
            result.picture->render(QSize(17, 9));
    } else if (result.error.isEmpty()) {
        __builtin_trap(); // a failure always carries a message
    }
    return 0;
}
