// Times hostile metafiles: each case is generated in memory at about the
// given size, decoded and drawn 480 pixels wide, as a page does. It prints
// the time of each step and whether the decoder refused the file.
// Usage: bench_metafile [megabytes]   (default 14)
#include "pictures/Decoder.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <cstdio>
#include <functional>
#include <initializer_list>

using namespace quorvel;

namespace {

void putU16(QByteArray& out, std::uint32_t value)
{
    out.append(char(value & 0xFF));
    out.append(char((value >> 8) & 0xFF));
}

void putU32(QByteArray& out, std::uint32_t value)
{
    putU16(out, value & 0xFFFF);
    putU16(out, value >> 16);
}

void wmfRecord(QByteArray& out, std::uint16_t function, std::initializer_list<int> words)
{
    putU32(out, std::uint32_t(3 + words.size()));
    putU16(out, function);
    for (int word : words)
        putU16(out, std::uint16_t(word));
}

QByteArray wmfHeader(int objects)
{
    QByteArray out;
    for (int word : { 1, 9, 0x0300, 0, 0, objects, 0, 0, 0 })
        putU16(out, std::uint16_t(word));
    wmfRecord(out, 0x020C, { 480, 480 }); // window extent
    return out;
}

void emfRecord(QByteArray& out, std::uint32_t type, std::initializer_list<std::int64_t> values)
{
    putU32(out, type);
    putU32(out, std::uint32_t(8 + 4 * values.size()));
    for (std::int64_t value : values)
        putU32(out, std::uint32_t(value));
}

QByteArray emfHeader()
{
    QByteArray out;
    putU32(out, 1);
    putU32(out, 88);
    for (std::int64_t value : { 0, 0, 479, 479, 0, 0, 12700, 12700, 0x464D4520, 0x10000, 0, 0 })
        putU32(out, std::uint32_t(value));
    putU32(out, 16); // handles
    for (int i = 0; i < 3; ++i)
        putU32(out, 0);
    for (std::uint32_t value : { 960, 960, 254, 254 })
        putU32(out, value);
    return out;
}

struct Case {
    const char* name;
    DecodeFn decode;
    std::function<QByteArray(qsizetype bytes)> make;
};

const Case cases[] = {
    { "wmf: 65535 slots, create objects into a full table", decodeWmf,
        [](qsizetype bytes) {
            QByteArray out = wmfHeader(65535);
            while (out.size() < bytes)
                wmfRecord(out, 0x02FC, { 0, 0xFF, 0, 0 }); // brush
            return out;
        } },
    { "wmf: create, select and delete the lowest slot", decodeWmf,
        [](qsizetype bytes) {
            QByteArray out = wmfHeader(65535);
            for (int i = 0; i < 30000; ++i)
                wmfRecord(out, 0x00F7, {}); // palettes fill the low slots
            while (out.size() < bytes) {
                wmfRecord(out, 0x01F0, { 7 });
                wmfRecord(out, 0x02FC, { 0, 0xFF, 0, 0 });
                wmfRecord(out, 0x012D, { 7 });
            }
            return out;
        } },
    { "wmf: a new font for every short text", decodeWmf,
        [](qsizetype bytes) {
            QByteArray out = wmfHeader(4);
            for (int i = 0; out.size() < bytes; ++i) {
                QByteArray font;
                for (int word : { -20 - i % 50, 0, i % 3600, 0, 400, 0, 0, 0, 0 })
                    putU16(font, std::uint16_t(word));
                font.append(QByteArray::number(i % 997).prepend("Face").leftJustified(32, '\0'));
                putU32(out, std::uint32_t(3 + font.size() / 2));
                putU16(out, 0x02FB);
                out.append(font);
                wmfRecord(out, 0x012D, { 0 });
                wmfRecord(out, 0x01F0, { 0 });
                wmfRecord(out, 0x0521, { 2, 0x4241, i % 480, i % 480 });
            }
            return out;
        } },
    { "wmf: one font, every text at a new size", decodeWmf,
        [](qsizetype bytes) {
            QByteArray out = wmfHeader(4);
            wmfRecord(out, 0x0103, { 8 }); // anisotropic
            QByteArray font;
            for (int word : { -200, 0, 0, 0, 400, 0, 0, 0, 0 })
                putU16(font, std::uint16_t(word));
            font.append(QByteArray("Sans").leftJustified(32, '\0'));
            putU32(out, std::uint32_t(3 + font.size() / 2));
            putU16(out, 0x02FB);
            out.append(font);
            wmfRecord(out, 0x012D, { 0 });
            for (int i = 0; out.size() < bytes; ++i) {
                wmfRecord(out, 0x020C, { 480 + i % 4000, 480 + i % 4000 });
                wmfRecord(out, 0x0521, { 2, 0x4241, 10, 10 });
            }
            return out;
        } },
    { "emf: clip rectangles combined and restored", decodeEmf,
        [](qsizetype bytes) {
            QByteArray out = emfHeader();
            for (int i = 0; out.size() < bytes; ++i) {
                emfRecord(out, 33, {}); // save
                for (int k = 0; k < 8; ++k)
                    emfRecord(out, k % 2 ? 29 : 30, { i % 400 + k, k, i % 400 + 40 + k, 470 - k });
                emfRecord(out, 43, { 0, 0, 479, 479 });
                emfRecord(out, 34, { -1 }); // restore
            }
            return out;
        } },
    { "emf: small exclusions from a large saved clip", decodeEmf,
        [](qsizetype bytes) {
            QByteArray out = emfHeader();
            for (int i = 0; i < 700; ++i)
                emfRecord(out, 29, { i % 26 * 18, i / 26 * 17, i % 26 * 18 + 9, i / 26 * 17 + 9 });
            for (int i = 0; out.size() < bytes; ++i) {
                emfRecord(out, 33, {});
                emfRecord(out, 29, { i % 470, i % 470, i % 470 + 3, i % 470 + 3 });
                emfRecord(out, 43, { 0, 0, 479, 479 });
                emfRecord(out, 34, { -1 });
            }
            return out;
        } },
    { "emf: clip regions of 16384 rectangles", decodeEmf,
        [](qsizetype bytes) {
            QByteArray out = emfHeader();
            const std::uint32_t count = 16384;
            while (out.size() < bytes) {
                putU32(out, 75);
                putU32(out, 8 + 8 + 32 + count * 16);
                putU32(out, 32 + count * 16);
                putU32(out, 1); // RGN_AND
                for (std::uint32_t value : { 32u, 1u, count, count * 16, 0u, 0u, 479u, 479u })
                    putU32(out, value);
                for (std::uint32_t i = 0; i < count; ++i)
                    for (std::uint32_t value : { i % 479, i / 479 * 3, i % 479 + 1, i / 479 * 3 + 2 })
                        putU32(out, value);
            }
            return out;
        } },
    { "emf: one long polyline16", decodeEmf,
        [](qsizetype bytes) {
            QByteArray out = emfHeader();
            const std::uint32_t count = std::uint32_t((bytes - out.size()) / 4);
            putU32(out, 87);
            putU32(out, 8 + 20 + count * 4);
            for (std::uint32_t value : { 0u, 0u, 479u, 479u, count })
                putU32(out, value);
            for (std::uint32_t i = 0; i < count; ++i) {
                putU16(out, i * 7 % 480);
                putU16(out, i * 13 % 480);
            }
            return out;
        } },
};

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);
    const double megabytes = argc > 1 ? std::atof(argv[1]) : 14;
    const qsizetype bytes = qsizetype(megabytes * 1024 * 1024);
    for (const Case& c : cases) {
        const QByteArray file = c.make(bytes);
        DecodeRequest request;
        request.bytes = std::span(reinterpret_cast<const std::uint8_t*>(file.constData()), std::size_t(file.size()));
        QElapsedTimer timer;
        timer.start();
        const DecodeResult result = c.decode(request);
        const double decodeSeconds = timer.nsecsElapsed() / 1e9;
        double drawSeconds = 0;
        if (result.ok()) {
            timer.restart();
            const QImage page = result.picture->render(QSize(480, 480));
            drawSeconds = timer.nsecsElapsed() / 1e9;
        }
        std::printf("%-55s %6.1f MB  decode %7.2f s  draw %7.2f s  %s\n", c.name, file.size() / 1048576.0,
            decodeSeconds, drawSeconds, result.ok() ? "drawn" : qPrintable(result.error));
        std::fflush(stdout);
    }
    return 0;
}
