// libFuzzer target for the archive reader: the input is an archive held in
// memory, read with every member wanted, under limits small enough that a
// bomb or a crowd of members is met within the fuzzer's memory mark.
#include "archives/ArchiveReader.h"
#include "core/Error.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace quorvel;
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    ArchiveLimits limits;
    limits.bombFloor = std::uint64_t(4) << 20;
    limits.maxMemberBytes = std::uint64_t(16) << 20;
    limits.keptBytes = std::uint64_t(1) << 20; // several reading passes are met too
    limits.maxMembers = 2000;
    std::uint64_t taken = 0;
    ArchiveCallbacks callbacks;
    callbacks.wanted = [](const QString&) { return true; };
    callbacks.take = [&](ArchiveMember member) { taken += std::uint64_t(member.bytes.size()); };
    callbacks.skipped = [](const QString&) {};
    try {
        readArchive(bytes, callbacks, limits);
    } catch (const Error&) {
    }
    (void)taken;
    return 0;
}
