// JPEG through libjpeg-turbo, read from memory into 32-bit BGRX rows. Errors
// and corrupt-data warnings longjmp back with libjpeg's message; the decoding
// steps run in one function whose frame holds nothing with a destructor.
// Pictures drawn smaller than their size are decoded at a reduced DCT scale,
// then turned upright by their Exif orientation.
#include "pictures/Decoder.h"
#include "pictures/ExifOrientation.h"

#include <QtEndian>
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
// jpeglib.h needs size_t and FILE declared first.
#include <jerror.h>
#include <jpeglib.h>

namespace quorvel {

namespace {

// libjpeg-turbo's own fuzzers stop at 100 scans: a valid progressive file
// with thousands of scans takes minutes otherwise.
constexpr int kMaxScans = 100;
// Bounds libjpeg's whole-image coefficient buffers (progressive files).
constexpr long kMaxJpegMemory = 1L << 30;

struct JpegContext {
    jpeg_decompress_struct info {};
    jpeg_error_mgr errors {};
    jpeg_progress_mgr progress {};
    std::jmp_buf jump {};
    char message[JMSG_LENGTH_MAX] = {};
    QString failure; // a message of our own (size limits)
    QImage image;
    QSize nominal;
    int orientation = kUpright;
    const CancelCheck* cancelled = nullptr;
};

JpegContext& contextOf(j_common_ptr info)
{
    return *static_cast<JpegContext*>(info->client_data);
}

[[noreturn]] void failWithLibraryMessage(j_common_ptr info)
{
    JpegContext& context = contextOf(info);
    if (info->err->msg_code == JERR_NO_BACKING_STORE) {
        // The whole-image buffers (progressive or multi-scan files) would
        // pass kMaxJpegMemory: libjpeg's own words name no cause.
        const auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
        context.failure = QStringLiteral("The picture is too large to decode (%1 x %2%3).")
                              .arg(decompress->image_width)
                              .arg(decompress->image_height)
                              .arg(decompress->progressive_mode ? QStringLiteral(", progressive") : QString());
    } else {
        (*info->err->format_message)(info, context.message);
    }
    std::longjmp(context.jump, 1);
}

void onError(j_common_ptr info)
{
    failWithLibraryMessage(info);
}

// Warnings mean corrupt data that libjpeg would paper over (and junk data can
// make it loop for long), so they end the decode. Stray bytes before a marker
// are skipped once and are common in camera files: those pass.
void onMessage(j_common_ptr info, int level)
{
    if (level < 0 && info->err->msg_code != JWRN_EXTRANEOUS_DATA)
        failWithLibraryMessage(info);
}

void onProgress(j_common_ptr info)
{
    const auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
    JpegContext& context = contextOf(info);
    if (decompress->input_scan_number > kMaxScans) {
        std::snprintf(context.message, sizeof context.message, "more than %d scans", kMaxScans);
        std::longjmp(context.jump, 1);
    }
    // Called per batch of scanlines, also while a progressive file's scans are read.
    if (context.cancelled && *context.cancelled && (*context.cancelled)()) {
        context.failure = cancelledMessage();
        std::longjmp(context.jump, 1);
    }
}

// The largest DCT reduction (n/8, n = 1..8) whose output still covers the
// draw size on both sides.
void chooseScale(jpeg_decompress_struct& info, QSize draw)
{
    info.scale_denom = 8;
    for (unsigned num = 1; num <= 8; ++num) {
        info.scale_num = num;
        jpeg_calc_output_dimensions(&info);
        if (int(info.output_width) >= draw.width() && int(info.output_height) >= draw.height())
            return;
    }
}

bool isCmyk(J_COLOR_SPACE space)
{
    return space == JCS_CMYK || space == JCS_YCCK;
}

// Turns a row of C, M, Y, K samples into BGRX in place. Adobe writes the
// samples inverted (0 = full ink).
void cmykRowToBgrx(std::uint8_t* row, unsigned width, bool inverted)
{
    for (unsigned x = 0; x < width; ++x) {
        std::uint8_t* p = row + 4 * x;
        unsigned c = p[0], m = p[1], y = p[2], k = p[3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        const auto mix = [k](unsigned v) { return std::uint8_t((v * k + 127) / 255); };
        const std::uint32_t pixel = 0xff000000u | (std::uint32_t(mix(c)) << 16) | (std::uint32_t(mix(m)) << 8) | mix(y);
        std::memcpy(p, &pixel, 4);
    }
}

// Every libjpeg call that may longjmp happens here. Returns false with either
// context.message or context.failure set.
bool decodeInto(JpegContext& context, const DecodeRequest& request)
{
    jpeg_decompress_struct& info = context.info;
    if (setjmp(context.jump))
        return false;
    jpeg_create_decompress(&info);
    context.progress.progress_monitor = &onProgress;
    info.progress = &context.progress;
    info.mem->max_memory_to_use = kMaxJpegMemory;
    jpeg_mem_src(&info, request.bytes.data(), static_cast<unsigned long>(request.bytes.size()));
    jpeg_read_header(&info, TRUE);

    context.nominal = QSize(int(info.image_width), int(info.image_height));

    const bool cmyk = isCmyk(info.jpeg_color_space);
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRX;
#else
    info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_XRGB;
#endif
    if (request.drawSize)
        chooseScale(info, request.drawSize(context.nominal).expandedTo(QSize(1, 1)));
    jpeg_calc_output_dimensions(&info);
    // The limits hold for the pixels decoded: a huge picture drawn small is
    // decoded at 1/8 of its size.
    context.failure = checkRasterSize(info.output_width, info.output_height);
    if (!context.failure.isEmpty())
        return false;

    // libjpeg takes its own buffers here (a progressive file's whole
    // coefficients, 2 bytes a sample, within kMaxJpegMemory); the pixels
    // come after.
    std::uint64_t memory = std::uint64_t(info.output_width) * info.output_height * 4;
    if (info.progressive_mode)
        memory += std::min<std::uint64_t>(
            std::uint64_t(info.image_width) * info.image_height * std::uint64_t(info.num_components) * 2,
            std::uint64_t(kMaxJpegMemory));
    // Turning a quarter takes a second copy of the pixels.
    if (swapsSides(context.orientation))
        memory += std::uint64_t(info.output_width) * info.output_height * 4;
    if (cancelledAfterReserving(request, memory)) {
        context.failure = cancelledMessage();
        return false;
    }
    jpeg_start_decompress(&info);
    if (info.output_components != 4) {
        std::strcpy(context.message, "unsupported colour layout");
        return false;
    }
    context.image = QImage(int(info.output_width), int(info.output_height), QImage::Format_RGB32);
    if (context.image.isNull()) {
        std::strcpy(context.message, "out of memory");
        return false;
    }
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = context.image.scanLine(int(info.output_scanline));
        if (jpeg_read_scanlines(&info, &row, 1) != 1) {
            std::strcpy(context.message, "no more scanlines");
            return false;
        }
        if (cmyk)
            cmykRowToBgrx(row, info.output_width, info.saw_Adobe_marker);
    }
    return true;
}

} // namespace

DecodeResult decodeJpeg(const DecodeRequest& request)
{
    JpegContext context;
    context.info.err = jpeg_std_error(&context.errors);
    context.errors.error_exit = &onError;
    context.errors.emit_message = &onMessage;
    context.info.client_data = &context;
    context.orientation = jpegOrientation(request.bytes);
    context.cancelled = &request.cancelled;
    const bool decoded = decodeInto(context, storedRequest(request, context.orientation));
    jpeg_destroy_decompress(&context.info); // also safe when creation failed
    if (!decoded) {
        context.image = QImage();
        const QString reason = context.failure.isEmpty() ? QString::fromUtf8(context.message) : context.failure;
        return DecodeResult::failure(QStringLiteral("JPEG: %1").arg(reason));
    }
    return uprightPicture(
        DecodeResult::success(std::make_shared<RasterPicture>(std::move(context.image), context.nominal)),
        context.orientation, "JPEG");
}

} // namespace quorvel
