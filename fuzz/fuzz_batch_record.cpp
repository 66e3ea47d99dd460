// Feeds arbitrary bytes to the batch's up-to-date record reader. Damage must
// read as an empty record, never a crash, and a record read must write and
// read back as the same games.
#include "batch/BatchRecord.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace quorvel;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QString problem;
    const BatchRecord record = BatchRecord::parse(bytes, &problem);
    if (!problem.isEmpty() && !(record == BatchRecord()))
        std::abort(); // a damaged record must count as none
    QString again;
    if (!(BatchRecord::parse(record.format(), &again) == record) || !again.isEmpty())
        std::abort();
    return 0;
}
