// libFuzzer target for every decoder of the picture-format table: the first
// byte picks the table entry, the rest is the file. Decoding runs with the
// page's draw size (as the build does) and a success is rendered small.
#include "FuzzMemoryMark.h"
#include "PdfFuzzing.h"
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

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace quorvel;
    if (size < 1)
        return 0;
    const auto formats = pictureFormats();
    const PictureFormat& format = formats[data[0] % formats.size()];
    if (format.decode == &decodePdf) {
        if (fuzz::pastObjectMark(std::span(data + 1, size - 1)))
            return 0;
        fuzz::keepPopplerParameters();
    }

    DecodeRequest request;
    request.bytes = std::span(data + 1, size - 1);
    request.drawSize = [](QSize nominal) { return pageLayoutFor(nominal).drawn; };
    std::optional<DecodeResult> withinMark = fuzz::decodeWithinMark(format.decode, std::move(request));
    if (!withinMark)
        return 0;
    const DecodeResult& result = *withinMark;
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
