#include "pictures/dib/IconDirectory.h"

#include "pictures/ByteReader.h"
#include "pictures/dib/Dib.h"

#include <algorithm>

namespace quorvel {

namespace {

constexpr std::size_t kDirectoryHeaderSize = 6;
constexpr std::size_t kEntrySize = 16;
constexpr std::uint8_t kPngSignature[8] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };

bool isPng(std::span<const std::uint8_t> data)
{
    return data.size() >= sizeof kPngSignature
        && std::equal(std::begin(kPngSignature), std::end(kPngSignature), data.begin());
}

// Bits per pixel from the embedded image's own header; 0 if unreadable.
int embeddedBitDepth(std::span<const std::uint8_t> data, bool png)
{
    if (png) {
        // IHDR: bit depth and colour type right after width and height.
        ByteReader reader(data, 24);
        const int depth = reader.u8();
        const int colourType = reader.u8();
        if (!reader.ok())
            return 0;
        const int channels = colourType == 2 ? 3 : colourType == 4 ? 2 : colourType == 6 ? 4 : 1;
        return depth * channels;
    }
    ByteReader reader(data);
    const std::uint32_t headerSize = reader.u32();
    reader.seek(headerSize == 12 ? 10 : 14);
    const int depth = reader.u16();
    return reader.ok() ? depth : 0;
}

} // namespace

QString readIconDirectory(std::span<const std::uint8_t> file, std::vector<IconEntry>& entries)
{
    ByteReader reader(file);
    const std::uint16_t reserved = reader.u16();
    const std::uint16_t type = reader.u16();
    const std::uint16_t count = reader.u16();
    if (!reader.ok())
        return QStringLiteral("The file is too short for an icon directory.");
    if (reserved != 0 || (type != 1 && type != 2))
        return QStringLiteral("The file is not an icon or cursor file.");
    if (count == 0)
        return QStringLiteral("The icon file holds no images.");
    if (kDirectoryHeaderSize + std::size_t(count) * kEntrySize > file.size())
        return QStringLiteral("The icon directory announces %1 images but the file is too short for them.").arg(count);

    entries.clear();
    entries.reserve(count);
    for (int i = 0; i < count; ++i) {
        IconEntry entry;
        const int width = reader.u8();
        const int height = reader.u8();
        reader.skip(2); // colour count, reserved
        reader.u16(); // planes, or the hot spot of a cursor
        const int entryDepth = reader.u16(); // bits per pixel, or the hot spot of a cursor
        const std::uint64_t size = reader.u32();
        const std::uint64_t offset = reader.u32();
        if (offset + size > file.size())
            return QStringLiteral("Image %1 of the icon file runs past the end of the file.").arg(i + 1);
        entry.width = width == 0 ? 256 : width;
        entry.height = height == 0 ? 256 : height;
        entry.data = file.subspan(std::size_t(offset), std::size_t(size));
        entry.png = isPng(entry.data);
        entry.bitDepth = embeddedBitDepth(entry.data, entry.png);
        if (entry.bitDepth == 0 && type == 1)
            entry.bitDepth = entryDepth;
        entries.push_back(entry);
    }
    return {};
}

std::size_t bestIconEntry(std::span<const IconEntry> entries)
{
    std::size_t best = 0;
    for (std::size_t i = 1; i < entries.size(); ++i) {
        const auto area = [](const IconEntry& e) { return e.width * e.height; };
        const IconEntry& candidate = entries[i];
        const IconEntry& current = entries[best];
        if (area(candidate) > area(current)
            || (area(candidate) == area(current) && candidate.bitDepth > current.bitDepth))
            best = i;
    }
    return best;
}

DecodeResult decodeIconFile(std::span<const std::uint8_t> file, const DecodeRequest& request)
{
    std::vector<IconEntry> entries;
    if (QString error = readIconDirectory(file, entries); !error.isEmpty())
        return DecodeResult::failure(error);
    const IconEntry& entry = entries[bestIconEntry(entries)];
    if (entry.png) {
        DecodeResult result
            = decodePng(DecodeRequest { entry.data, request.drawSize, request.reserveMemory, request.cancelled });
        if (!result.ok())
            result.error = QStringLiteral("The embedded PNG image cannot be read: ") + result.error;
        return result;
    }
    DibOptions options;
    options.iconWithMask = true;
    const DecodeRequest frame { entry.data, request.drawSize, request.reserveMemory, request.cancelled };
    options.request = &frame;
    return decodeDib(entry.data, options);
}

} // namespace quorvel
