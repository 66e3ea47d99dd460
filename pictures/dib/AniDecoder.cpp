// Animated cursors: a RIFF "ACON" file whose "fram" list holds one icon file
// per frame. The still picture is the frame that the animation shows first.
// Frames stored as raw bitmaps (no icon flag in the header) are refused.
#include "pictures/ByteReader.h"
#include "pictures/Decoder.h"
#include "pictures/dib/IconDirectory.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace quorvel {

namespace {

constexpr std::uint32_t kHeaderSize = 36;
constexpr std::uint32_t kMaxFrames = 4096;
constexpr std::uint32_t kMaxSteps = 65536;
constexpr std::uint32_t kIconFramesFlag = 1;
constexpr int kMaxListDepth = 4;

using Bytes = std::span<const std::uint8_t>;

bool isId(Bytes id, const char* name)
{
    return std::memcmp(id.data(), name, 4) == 0;
}

QString printableId(Bytes id)
{
    QString text;
    for (std::uint8_t c : id)
        text += (c >= 0x20 && c < 0x7F) ? QChar(c) : QChar('?');
    return text;
}

struct AniContents {
    bool haveHeader = false;
    std::uint32_t frames = 0;
    std::uint32_t steps = 0;
    std::uint32_t flags = 0;
    bool haveSequence = false;
    Bytes sequence;
    bool haveRates = false;
    Bytes rates;
    std::vector<Bytes> icons; // at most kMaxFrames
};

class ChunkWalker {
public:
    explicit ChunkWalker(AniContents& contents)
        : contents_(contents)
    {
    }

    QString walk(Bytes data, int depth, bool inFrameList)
    {
        ByteReader reader(data);
        while (reader.remaining() > 0) {
            const Bytes id = reader.take(4);
            const std::uint32_t size = reader.u32();
            if (!reader.ok())
                return QStringLiteral("A chunk header is cut short.");
            if (size > reader.remaining())
                return QStringLiteral("The chunk \"%1\" runs past the end of %2.")
                    .arg(printableId(id), depth == 0 ? QStringLiteral("the file") : QStringLiteral("its list"));
            const Bytes body = reader.take(size);
            if (size % 2 != 0)
                reader.skip(std::min<std::size_t>(1, reader.remaining())); // pad byte
            if (QString error = visit(id, body, depth, inFrameList); !error.isEmpty())
                return error;
        }
        return {};
    }

private:
    QString visit(Bytes id, Bytes body, int depth, bool inFrameList)
    {
        if (isId(id, "LIST")) {
            if (body.size() < 4)
                return QStringLiteral("A list chunk is too short for its type.");
            if (depth + 1 > kMaxListDepth)
                return QStringLiteral("The lists are nested more than %1 deep.").arg(kMaxListDepth);
            return walk(body.subspan(4), depth + 1, isId(body.first(4), "fram"));
        }
        if (isId(id, "anih"))
            return readHeader(body);
        if (isId(id, "seq ")) {
            if (contents_.haveSequence)
                return QStringLiteral("The file holds a second \"seq \" chunk.");
            contents_.haveSequence = true;
            contents_.sequence = body;
        } else if (isId(id, "rate")) {
            if (contents_.haveRates)
                return QStringLiteral("The file holds a second \"rate\" chunk.");
            contents_.haveRates = true;
            contents_.rates = body;
        } else if (isId(id, "icon") && inFrameList && contents_.icons.size() < kMaxFrames) {
            contents_.icons.push_back(body);
        }
        return {};
    }

    QString readHeader(Bytes body)
    {
        if (contents_.haveHeader)
            return QStringLiteral("The file holds a second \"anih\" header.");
        if (body.size() != kHeaderSize)
            return QStringLiteral("The \"anih\" header is %1 bytes long instead of %2.")
                .arg(body.size())
                .arg(kHeaderSize);
        ByteReader reader(body, 4); // skips the header's own size field
        contents_.frames = reader.u32();
        contents_.steps = reader.u32();
        reader.skip(20); // width, height, bit count, planes, display rate
        contents_.flags = reader.u32();
        contents_.haveHeader = true;
        return {};
    }

    AniContents& contents_;
};

// Checks the header and the step arrays; returns the index of the first frame shown.
QString checkContents(const AniContents& contents, std::uint32_t& firstFrame)
{
    if (!contents.haveHeader)
        return QStringLiteral("The file has no \"anih\" header.");
    if (contents.frames == 0)
        return QStringLiteral("The header announces no frames.");
    if (contents.frames > kMaxFrames)
        return QStringLiteral("The header announces %1 frames; at most %2 are supported.")
            .arg(contents.frames)
            .arg(kMaxFrames);
    if (contents.steps == 0)
        return QStringLiteral("The header announces no animation steps.");
    if (contents.steps > kMaxSteps)
        return QStringLiteral("The header announces %1 animation steps; at most %2 are supported.")
            .arg(contents.steps)
            .arg(kMaxSteps);
    if ((contents.flags & kIconFramesFlag) == 0)
        return QStringLiteral("Frames stored as raw bitmaps are not supported.");
    // Display rates do not matter for a still picture; only their count is checked.
    if (contents.haveRates && (contents.rates.size() % 4 != 0 || contents.rates.size() / 4 > contents.steps))
        return QStringLiteral("The \"rate\" chunk does not match the header's %1 steps.").arg(contents.steps);

    firstFrame = 0;
    if (contents.haveSequence) {
        const std::size_t entries = contents.sequence.size() / 4;
        if (contents.sequence.size() % 4 != 0 || entries == 0 || entries > contents.steps)
            return QStringLiteral("The \"seq \" chunk does not match the header's %1 steps.").arg(contents.steps);
        ByteReader reader(contents.sequence);
        for (std::size_t step = 0; step < entries; ++step) {
            const std::uint32_t frame = reader.u32();
            if (frame >= contents.frames)
                return QStringLiteral("Step %1 shows frame %2, but there are only %3 frames.")
                    .arg(step + 1)
                    .arg(std::uint64_t(frame) + 1)
                    .arg(contents.frames);
            if (step == 0)
                firstFrame = frame;
        }
    }
    if (contents.icons.empty())
        return QStringLiteral("The file holds no frames.");
    if (firstFrame >= contents.icons.size())
        return QStringLiteral("The first step shows frame %1, but the frame list holds only %2.")
            .arg(firstFrame + 1)
            .arg(contents.icons.size());
    return {};
}

QString readAni(Bytes bytes, AniContents& contents, std::uint32_t& firstFrame)
{
    ByteReader reader(bytes);
    const Bytes riff = reader.take(4);
    const std::uint32_t riffSize = reader.u32();
    const Bytes form = reader.take(4);
    if (!reader.ok())
        return QStringLiteral("The file is too short for a RIFF header.");
    if (!isId(riff, "RIFF") || !isId(form, "ACON") || riffSize < 4)
        return QStringLiteral("The file is not a RIFF \"ACON\" file.");
    // The RIFF size is often wrong; the chunks must lie within the file anyway.
    const std::size_t end = std::size_t(std::min<std::uint64_t>(std::uint64_t(riffSize) + 8, bytes.size()));
    ChunkWalker walker(contents);
    if (QString error = walker.walk(bytes.subspan(12, end - 12), 0, false); !error.isEmpty())
        return error;
    return checkContents(contents, firstFrame);
}

DecodeResult fail(const QString& message)
{
    return DecodeResult::failure(QStringLiteral("ANI: ") + message);
}

} // namespace

DecodeResult decodeAni(const DecodeRequest& request)
{
    AniContents contents;
    std::uint32_t firstFrame = 0;
    if (QString error = readAni(request.bytes, contents, firstFrame); !error.isEmpty())
        return fail(error);
    DecodeResult result = decodeIconFile(contents.icons[firstFrame], request);
    if (!result.ok())
        return fail(QStringLiteral("Frame %1: %2").arg(firstFrame + 1).arg(result.error));
    return result;
}

} // namespace quorvel
