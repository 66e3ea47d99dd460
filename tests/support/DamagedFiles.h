// Decoders fed damaged copies of a good file: every outcome must be a picture
// that renders, or a message, never a crash or a hang.
#pragma once

#include "pictures/Decoder.h"

#include <QByteArray>
#include <QSize>
#include <cstdint>
#include <gtest/gtest.h>
#include <random>
#include <span>

namespace quorvel::test {

inline DecodeRequest requestFor(const QByteArray& bytes)
{
    DecodeRequest request;
    request.bytes = std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()));
    return request;
}

inline void expectCleanOutcome(DecodeFn decode, const QByteArray& bytes)
{
    const DecodeResult result = decode(requestFor(bytes));
    if (result.ok()) {
        EXPECT_FALSE(result.picture->size().isEmpty());
        result.picture->render(QSize(16, 16));
    } else {
        EXPECT_FALSE(result.error.isEmpty());
    }
}

// Decodes every prefix of `file` and the file with each byte inverted.
inline void expectCleanWhenDamaged(DecodeFn decode, const QByteArray& file)
{
    for (int length = 0; length < file.size(); ++length)
        expectCleanOutcome(decode, file.left(length));
    for (int i = 0; i < file.size(); ++i) {
        QByteArray damaged = file;
        damaged[i] = char(~damaged[i]);
        expectCleanOutcome(decode, damaged);
    }
}

// Decodes every prefix of `file`, then 300 copies with four bytes overwritten
// at random; the same `seed` gives the same copies.
inline void expectCleanWhenScrambled(DecodeFn decode, const QByteArray& file, std::uint32_t seed)
{
    for (int length = 0; length <= file.size(); ++length)
        expectCleanOutcome(decode, file.left(length));
    std::mt19937 random(seed);
    for (int round = 0; round < 300; ++round) {
        QByteArray bytes = file;
        for (int flips = 0; flips < 4; ++flips)
            bytes[int(random() % std::uint32_t(bytes.size()))] = char(random());
        expectCleanOutcome(decode, bytes);
    }
}

} // namespace quorvel::test
