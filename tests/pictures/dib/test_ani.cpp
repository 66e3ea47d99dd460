/*
 * Checks that decodeAni turns an animated cursor into one still picture, that of its first step,
 * and answers malformed files with a specific message. Small builders wrap one-colour cursor files
 * into chunks and lists, and the tests join these with a header and optional sequence or rate
 * chunks into a whole file in memory. Each colour stands for one frame, so the colour that comes
 * out tells which frame was picked. Files in the two tables also go to saveFuzzSeed, named after
 * their case.
 */
#include "pictures/Decoder.h"
#include "tests/pictures/dib/BitmapFixtures.h"
#include "tests/support/TestFiles.h"

namespace quorvel::test {
namespace {

const QRgb kRed = qRgb(255, 0, 0);
const QRgb kGreen = qRgb(0, 255, 0);
const QRgb kBlue = qRgb(0, 0, 255);

// A one-image cursor file of one colour; one extra byte makes its chunk odd
// sized, so the chunk after it is found only past the pad byte.
QByteArray cursorFrame(QRgb colour, bool oddSize = false)
{
    QByteArray file = iconFile({ { 2, 1, 0, 0, iconDib(2, 1, 24, colour) } }, 2);
    if (oddSize)
        file.append('\0');
    return file;
}

// Puts each frame into its own "icon" chunk, in the given order, and the chunks into one "fram"
// list. Sequence values count from 0 in this order.
QByteArray frameList(const std::vector<QByteArray>& frames)
{
    QByteArray chunks;
    for (const QByteArray& frame : frames)
        chunks += riffChunk("icon", frame);
    return riffList("fram", chunks);
}

// The first two frames have an odd size, so green and blue are reached only if the reader steps
// over a pad byte each time. The colours follow the indices: 0 red, 1 green, 2 blue.
QByteArray threeFrames()
{
    return frameList({ cursorFrame(kRed, true), cursorFrame(kGreen, true), cursorFrame(kBlue) });
}

TEST(AniDecoder, ShowsTheFirstFrameInDisplayOrder)
{
    struct Case {
        const char* name;
        QByteArray file;
        QRgb colour;
    };
    // "odd" is three bytes long, so this list also ends in a padded chunk before the frames.
    const QByteArray info = riffList("INFO", riffChunk("INAM", "odd"));
    // A sequence maps steps to frames: with 2, 0, 1, 0 the first step shows index 2, which is
    // blue. With 1, 2 stored after the frames the answer is green, so the choice cannot be made
    // until the whole file has been walked.
    const std::vector<Case> cases = {
        { "no sequence", aniFile(aniHeader(3, 3) + info + threeFrames()), kRed },
        { "sequence starts at frame 3",
            aniFile(aniHeader(3, 4, 3) + riffChunk("seq ", u32Array({ 2, 0, 1, 0 })) + threeFrames()), kBlue },
        { "sequence after the frames",
            aniFile(aniHeader(3, 2, 3) + threeFrames() + riffChunk("seq ", u32Array({ 1, 2 }))), kGreen },
        // Display rates do not matter for a still picture, zero ones included.
        { "rates of 0", aniFile(aniHeader(3, 3, 1, 0) + riffChunk("rate", u32Array({ 0, 0, 0 })) + threeFrames()),
            kRed },
        { "unknown chunks", aniFile(riffChunk("abcd", "x") + aniHeader(3, 3) + riffChunk("wxyz", {}) + threeFrames()),
            kRed },
        // RIFF sizes are often wrong; the chunks decide.
        { "RIFF size too large", aniFile(aniHeader(3, 3) + threeFrames()).replace(4, 4, QByteArray(4, char(0x7F))),
            kRed },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        saveFuzzSeed("ani", seedName(c.name), c.file);
        expectPixels(decodeAni(requestFor(c.file)), { 2, 1 }, { { 0, 0, c.colour }, { 1, 0, c.colour } });
    }
}

// Wraps one icon chunk in the given number of lists, from the inside out. The innermost is the
// "fram" list and counts as a level: depth 4 gives three "deep" lists around one "fram".
QByteArray nestedLists(int depth)
{
    QByteArray inner = riffChunk("icon", cursorFrame(kRed));
    for (int i = 0; i < depth; ++i)
        inner = riffList(i == 0 ? "fram" : "deep", inner);
    return inner;
}

TEST(AniDecoder, RefusesBrokenFilesWithAClearMessage)
{
    const QByteArray frames = threeFrames();
    const QByteArray header = aniHeader(3, 3);
    // Ten 32-bit values make 40 bytes, one value more than the 36-byte header, and the first value
    // states that same wrong length.
    LeBytes longHeader;
    longHeader.u32(40).u32(3).u32(3).u32(0).u32(0).u32(0).u32(0).u32(10).u32(1).u32(0);
    // An icon chunk that claims more bytes than its list holds.
    QByteArray overlong = frameList({ cursorFrame(kRed) });
    // Offset 16 is the low byte of the icon chunk's size: list id, list size, list type and chunk
    // id take four bytes each before it.
    overlong[16] = char(0x7F);
    QByteArray pastFile = aniFile(header + frames);
    // The sizes in the file stay as they were, so the last chunk now claims ten bytes that are
    // gone.
    pastFile.chop(10);
    // Each message is a fragment that must occur in the error. Messages count steps and frames
    // from 1 while the file counts from 0: sequence 0, 3, 1 fails at its second value, reported as
    // step 2 and frame 4.
    struct Case {
        const char* name;
        QByteArray file;
        const char* message;
    } cases[] = {
        { "empty", {}, "too short for a RIFF header" },
        { "not RIFF", QByteArray("RIFX") + aniFile(header + frames).mid(4), "not a RIFF \"ACON\" file" },
        { "not ACON", aniFile(header + frames).replace(8, 4, "AVI "), "not a RIFF \"ACON\" file" },
        { "anih of 32 bytes", aniFile(riffChunk("anih", QByteArray(32, '\1')) + frames),
            "32 bytes long instead of 36" },
        { "anih of 40 bytes", aniFile(riffChunk("anih", longHeader.data()) + frames), "40 bytes long instead of 36" },
        { "second anih", aniFile(header + frames + aniHeader(3, 0xFFFFFFFF)), "second \"anih\"" },
        { "no anih", aniFile(frames), "no \"anih\" header" },
        { "frames 0", aniFile(aniHeader(0, 3) + frames), "announces no frames" },
        { "frames 5000", aniFile(aniHeader(5000, 3) + frames), "5000 frames; at most 4096" },
        { "steps 0", aniFile(aniHeader(3, 0) + frames), "no animation steps" },
        { "steps 0xFFFFFFFF", aniFile(aniHeader(3, 0xFFFFFFFF) + frames), "4294967295 animation steps" },
        { "raw frames", aniFile(aniHeader(3, 3, 0) + frames), "raw bitmaps are not supported" },
        { "sequence index past frames", aniFile(header + riffChunk("seq ", u32Array({ 0, 3, 1 })) + frames),
            "Step 2 shows frame 4, but there are only 3 frames" },
        { "sequence longer than steps", aniFile(header + riffChunk("seq ", u32Array({ 0, 1, 2, 0 })) + frames),
            "\"seq \" chunk does not match" },
        { "empty sequence", aniFile(header + riffChunk("seq ", {}) + frames), "\"seq \" chunk does not match" },
        { "second sequence",
            aniFile(header + riffChunk("seq ", u32Array({ 0 })) + riffChunk("seq ", u32Array({ 0 })) + frames),
            "second \"seq \"" },
        { "rates longer than steps", aniFile(header + riffChunk("rate", u32Array({ 1, 1, 1, 1 })) + frames),
            "\"rate\" chunk does not match" },
        { "no frame list", aniFile(header), "holds no frames" },
        { "first step's frame missing",
            aniFile(aniHeader(3, 1) + riffChunk("seq ", u32Array({ 2 })) + frameList({ cursorFrame(kRed) })),
            "shows frame 3, but the frame list holds only 1" },
        { "frame chunk past its list", aniFile(header + overlong), "\"icon\" runs past the end of its list" },
        { "chunk past the file", pastFile, "runs past the end of the file" },
        { "chunk header cut", aniFile(header + frames + "ab"), "chunk header is cut short" },
        { "nested lists 5 deep", aniFile(header + nestedLists(5)), "nested more than 4 deep" },
        { "nested list flood", aniFile(header + nestedLists(5000)), "nested more than 4 deep" },
        { "frame not an icon", aniFile(header + frameList({ QByteArray(30, 'z') })),
            "Frame 1: The file is not an icon" },
        { "frame icon broken", aniFile(header + frameList({ cursorFrame(kRed).left(40) })), "Frame 1: Image 1" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        saveFuzzSeed("ani", "broken-" + seedName(c.name), c.file);
        const DecodeResult result = decodeAni(requestFor(c.file));
        // A wrongly accepted file ends the test here, since the checks below need an error text.
        ASSERT_FALSE(result.ok());
        EXPECT_TRUE(result.error.startsWith("ANI: ")) << result.error.toStdString();
        EXPECT_TRUE(result.error.contains(QLatin1String(c.message))) << result.error.toStdString();
    }
}

TEST(AniDecoder, DecodesFramesNestedUpToTheLimit)
{
    // Four levels are the deepest accepted nesting; the table above has five refused, so the two
    // tests together fix the limit from both sides.
    expectPixels(decodeAni(requestFor(aniFile(aniHeader(1, 1) + nestedLists(4)))), { 2, 1 }, { { 0, 0, kRed } });
}

TEST(AniDecoder, SurvivesTruncationAndDamage)
{
    // The undamaged file is valid and holds a sequence, an odd-sized frame and an even one, so
    // damage can strike each of these.
    expectCleanWhenDamaged(&decodeAni,
        aniFile(aniHeader(2, 2, 3) + riffChunk("seq ", u32Array({ 1, 0 }))
            + frameList({ cursorFrame(kRed, true), cursorFrame(kGreen) })));
    // The length 12 must be given, because the text contains zero bytes and would otherwise end at
    // the first. The prefix carries the RIFF and ACON marks, so the random part is not turned away
    // at the signature.
    for (const QByteArray& file : randomFiles(QByteArray("RIFF\xff\0\0\0ACON", 12), 500, 3))
        expectCleanOutcome(&decodeAni, file);
}

} // namespace
} // namespace quorvel::test
