// Feeds arbitrary bytes to the PDF row of the picture-format table, as the
// loader does, then renders the next pages too, as a build does. Poppler
// itself is not instrumented: coverage guides through our glue only, and
// its own faults show only where they reach the sanitizers' interceptors.
#include "PdfFuzzing.h"
#include "core/Error.h"
#include "pictures/PdfDocument.h"
#include "pictures/PictureLoader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// A build renders every page; two reach the per-page paths. Pages are drawn
// as small as the other picture targets draw: poppler's time grows with the
// pixels rendered.
constexpr int kPagesRendered = 2;
const QSize kDrawn(48, 48);

const quorvel::PictureFormat& pdfFormat()
{
    for (const quorvel::PictureFormat& format : quorvel::pictureFormats()) {
        if (std::strcmp(format.extension, "pdf") == 0)
            return format;
    }
    std::abort();
}

void checkResult(const quorvel::DecodeResult& result)
{
    if (result.ok() != result.error.isEmpty())
        std::abort(); // exactly one of picture and message
    if (result.ok()) {
        const QSize size = result.picture->size();
        if (size.width() != 480 || size.height() < 1)
            std::abort(); // a page is 480 wide
        (void)result.picture->render(kDrawn);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace quorvel;
    if (fuzz::pastObjectMark(std::span(data, size)))
        return 0;
    fuzz::keepPopplerParameters();
    const auto drawn = [](QSize) { return kDrawn; };
    DecodeRequest request;
    request.bytes = std::span(data, size);
    request.drawSize = drawn;
    const DecodeResult first = pdfFormat().decode(request);
    checkResult(first);
    if (!first.ok())
        return 0;
    try {
        const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
        const PdfDocument document(bytes);
        for (int page = 1; page < std::min(document.pageCount(), kPagesRendered); ++page)
            checkResult(document.renderPage(page, drawn));
    } catch (const Error&) {
        std::abort(); // it opened once already
    }
    return 0;
}
