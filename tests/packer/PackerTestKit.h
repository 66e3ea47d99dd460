// Helpers for the packer tests: page files made with Qt's own PNG writer,
// byte surgery on them, and running the real folvane.exe.
#pragma once

#include "tests/support/TestFiles.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <cstdint>

namespace quorvel::test {

// CRC-32 as PNG and zlib define it, written out here so the tests check the
// packer against an independent implementation.
inline std::uint32_t crc32Of(const QByteArray& bytes)
{
    std::uint32_t crc = 0xffffffffu;
    for (char c : bytes) {
        crc ^= static_cast<unsigned char>(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline QByteArray pngBytes(
    int width, int height, QImage::Format format = QImage::Format_RGB32, QRgb colour = qRgb(40, 90, 200))
{
    QImage image(width, height, format == QImage::Format_Indexed8 ? QImage::Format_RGB32 : format);
    image.fill(colour);
    for (int y = 0; y < height; y += 7)
        image.setPixel(y % width, y, qRgb(y % 256, 255 - y % 256, 17));
    if (format == QImage::Format_Indexed8)
        image = image.convertToFormat(QImage::Format_Indexed8);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

inline void putBe32(QByteArray& bytes, qsizetype at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char(value >> (24 - 8 * i));
}

inline std::uint32_t le32At(const QByteArray& bytes, qsizetype at)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

inline std::uint64_t le64At(const QByteArray& bytes, qsizetype at)
{
    return le32At(bytes, at) | std::uint64_t(le32At(bytes, at + 4)) << 32;
}

inline void putLe32(QByteArray& bytes, qsizetype at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char(value >> (8 * i));
}

inline void putLe64(QByteArray& bytes, qsizetype at, std::uint64_t value)
{
    putLe32(bytes, at, std::uint32_t(value));
    putLe32(bytes, at + 4, std::uint32_t(value >> 32));
}

// A valid PNG whose IHDR claims another height, with a matching CRC, so only
// the height check can refuse it.
inline QByteArray withHeaderHeight(QByteArray png, std::uint32_t height)
{
    constexpr qsizetype kIhdrType = 12;
    putBe32(png, kIhdrType + 4 + 4, height);
    putBe32(png, kIhdrType + 4 + 13, crc32Of(png.mid(kIhdrType, 4 + 13)));
    return png;
}

struct ProcessOutcome {
    int exitCode = -1;
    bool crashed = false;
    QByteArray out;
    QByteArray err;
};

inline ProcessOutcome runProgramIn(const QString& program, const QStringList& arguments, const QString& workingDir)
{
    QProcess process;
    process.setWorkingDirectory(workingDir);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    ProcessOutcome outcome;
    if (!process.waitForStarted(30000) || !process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        outcome.crashed = true;
        outcome.err = process.errorString().toUtf8();
        return outcome;
    }
    outcome.crashed = process.exitStatus() != QProcess::NormalExit;
    outcome.exitCode = process.exitCode();
    outcome.out = process.readAllStandardOutput();
    outcome.err = process.readAllStandardError();
    return outcome;
}

inline QString packerPath()
{
    return binDir() + QStringLiteral("/folvane.exe");
}

inline ProcessOutcome runPacker(const QStringList& arguments, const QString& workingDir)
{
    return runProgramIn(packerPath(), arguments, workingDir);
}

// Writes pages 0000.png, 0001.png, ... into `folder` (created).
inline void writePages(const QString& folder, const QList<QByteArray>& pages)
{
    QDir().mkpath(folder);
    for (int i = 0; i < pages.size(); ++i)
        writeBytes(folder + QStringLiteral("/%1.png").arg(i, 4, 10, QLatin1Char('0')), pages[i]);
}

inline QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace quorvel::test
