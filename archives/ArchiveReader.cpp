#include "archives/ArchiveReader.h"

#include "core/Error.h"
#include "core/NaturalOrder.h"

#include <QFile>
#include <algorithm>
#include <archive.h>
#include <archive_entry.h>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace quorvel {

namespace {

// Longest forms first, so ".tar.gz" is found before ".gz" would be.
const char* const kExtensions[] = { "tar.gz", "tar.xz", "tar.zst", "tar.bz2", "zip", "cbz", "7z", "cb7", "tar", "tgz",
    "txz", "tzst", "tbz2", "cbt", "rar", "cbr" };

constexpr std::size_t kBlockBytes = 64 * 1024;

struct ArchiveFree {
    void operator()(archive* handle) const { archive_read_free(handle); }
};
using ArchiveHandle = std::unique_ptr<archive, ArchiveFree>;

// Where the archive's bytes come from.
struct Source {
    QString path; // empty: `bytes`
    const QByteArray* bytes = nullptr;
};

QString libraryMessage(archive* handle)
{
    const char* text = archive_error_string(handle);
    return text ? QString::fromUtf8(text) : QStringLiteral("unknown error");
}

// Only formats and filters that read the archive's own bytes: libarchive's
// mtree reader would open files named in the archive, and several filters
// would start outside programs.
ArchiveHandle openArchive(const Source& source)
{
    ArchiveHandle handle(archive_read_new());
    if (!handle)
        throw std::bad_alloc();
    archive* a = handle.get();
    archive_read_support_format_zip(a);
    archive_read_support_format_7zip(a);
    archive_read_support_format_tar(a);
    archive_read_support_format_rar(a);
    archive_read_support_format_rar5(a);
    archive_read_support_filter_gzip(a);
    archive_read_support_filter_bzip2(a);
    archive_read_support_filter_xz(a);
    archive_read_support_filter_lzma(a);
    archive_read_support_filter_zstd(a);
    const int opened = source.bytes
        ? archive_read_open_memory(a, source.bytes->constData(), std::size_t(source.bytes->size()))
        : archive_read_open_filename(a, QFile::encodeName(source.path).constData(), kBlockBytes);
    if (opened != ARCHIVE_OK)
        throw Error(QStringLiteral("cannot be read as an archive: %1").arg(libraryMessage(a)));
    return handle;
}

QString memberName(archive_entry* entry)
{
    if (const char* utf8 = archive_entry_pathname_utf8(entry))
        return QString::fromUtf8(utf8);
    if (const char* local = archive_entry_pathname(entry))
        return QFile::decodeName(local);
    return QStringLiteral("(no name)");
}

enum class Kind { Ignored, Wanted, Nested, Encrypted, Link, Special };

struct Listed {
    QString name;
    Kind kind = Kind::Ignored;
    std::int64_t declaredSize = -1; // -1: the header does not say
};

Kind classify(archive_entry* entry, const QString& name, const ArchiveCallbacks& callbacks)
{
    const auto type = archive_entry_filetype(entry);
    if (type == AE_IFDIR)
        return Kind::Ignored;
    const bool nested = isArchivePath(name);
    if (!nested && !(callbacks.wanted && callbacks.wanted(name)))
        return Kind::Ignored;
    if (type == AE_IFLNK || archive_entry_hardlink(entry))
        return Kind::Link;
    if (type != AE_IFREG)
        return Kind::Special;
    if (nested)
        return Kind::Nested;
    if (archive_entry_is_encrypted(entry))
        return Kind::Encrypted;
    return Kind::Wanted;
}

// A member's outcome: its bytes, or the message it is skipped with.
struct Outcome {
    QByteArray bytes;
    QString message; // set: skipped
    bool fatal = false; // the archive cannot be read past this member
};

class Reader {
public:
    Reader(Source source, const ArchiveCallbacks& callbacks, const ArchiveLimits& limits)
        : source_(std::move(source))
        , callbacks_(callbacks)
        , limits_(limits)
    {
    }

    void run()
    {
        list();
        order();
        while (next_ < int(order_.size())) {
            const int before = next_;
            if (!readPass())
                break;
            if (next_ == before) // cannot happen while the archive stays the same; never loop
                throw Error(QStringLiteral("changed while it was read"));
        }
        if (!listingDamage_.isEmpty())
            skip(listingDamage_);
        if (order_.empty() && listingDamage_.isEmpty())
            skip(QStringLiteral("holds no pictures, PDFs, documents or text files"));
    }

private:
    QString about(const QString& member, const QString& what) const
    {
        return QStringLiteral("%1: %2").arg(member, what);
    }

    void poll() const
    {
        if (callbacks_.poll)
            callbacks_.poll();
    }

    void skip(const QString& message) const
    {
        if (callbacks_.skipped)
            callbacks_.skipped(message);
    }

    // The first pass: every header's name and kind, and the data of what fits
    // the budget (readAhead); the rest of the data is skipped.
    void list()
    {
        ArchiveHandle handle = openArchive(source_);
        archive_entry* entry = nullptr;
        bool readingAhead = true;
        for (;;) {
            poll();
            const int result = archive_read_next_header(handle.get(), &entry);
            if (result == ARCHIVE_EOF)
                return;
            if (result < ARCHIVE_WARN) {
                const QString reason = libraryMessage(handle.get());
                if (listed_.empty())
                    throw Error(QStringLiteral("damaged or not an archive: %1").arg(reason));
                listingDamage_ = QStringLiteral("damaged after the member %1: %2; the members after it are not read")
                                     .arg(listed_.back().name, reason);
                return;
            }
            if (int(listed_.size()) >= limits_.maxMembers)
                throw Error(
                    QStringLiteral("has more than %1 members; the archive is not read").arg(limits_.maxMembers));
            Listed item;
            item.name = memberName(entry);
            item.kind = classify(entry, item.name, callbacks_);
            if (archive_entry_size_is_set(entry))
                item.declaredSize = archive_entry_size(entry);
            listed_.push_back(std::move(item));
            if (readingAhead && !readAhead(handle.get(), int(listed_.size()) - 1))
                readingAhead = false;
        }
    }

    // While listing, a member not ignored is read at once as long as it fits
    // what may be kept, so that an archive within that budget is opened and
    // decompressed only once. False when the archive cannot be read past the
    // member: the outcome is dropped and a reading pass meets the damage again,
    // so that it is reported as always.
    bool readAhead(archive* a, int header)
    {
        const Listed& item = listed_[std::size_t(header)];
        if (item.kind == Kind::Ignored)
            return true;
        if (item.kind != Kind::Wanted) {
            early_.emplace(header, Outcome { {}, kindMessage(item), false });
            return true;
        }
        std::optional<Outcome> outcome = readEarly(a, item);
        if (outcome && outcome->fatal)
            return false;
        if (outcome) {
            keptBytes_ += std::uint64_t(outcome->bytes.size());
            early_.emplace(header, std::move(*outcome));
        }
        return true;
    }

    // A member read before its turn, as long as it fits what may be kept:
    // nothing when it does not (it is left to a later pass), unless reading it
    // met damage the archive cannot be read past.
    std::optional<Outcome> readEarly(archive* a, const Listed& item)
    {
        const auto fits = [&](std::uint64_t bytes) { return keptBytes_ + bytes <= limits_.keptBytes; };
        if (item.declaredSize > 0 && !fits(std::uint64_t(item.declaredSize)))
            return std::nullopt;
        Outcome outcome = readMember(a, item);
        if (!outcome.fatal && !fits(std::uint64_t(outcome.bytes.size())))
            return std::nullopt;
        return outcome;
    }

    void order()
    {
        std::vector<int> headers;
        for (int header = 0; header < int(listed_.size()); ++header) {
            if (listed_[std::size_t(header)].kind != Kind::Ignored)
                headers.push_back(header);
        }
        std::stable_sort(headers.begin(), headers.end(), [&](int a, int b) {
            return naturalPathCompare(listed_[std::size_t(a)].name, listed_[std::size_t(b)].name) < 0;
        });
        order_ = headers;
        rankOfHeader_.assign(listed_.size(), -1);
        for (int rank = 0; rank < int(order_.size()); ++rank)
            rankOfHeader_[std::size_t(order_[std::size_t(rank)])] = rank;
        // What the listing read goes out now, or waits for its turn.
        for (auto& [header, outcome] : early_) {
            keptBytes_ -= std::uint64_t(outcome.bytes.size());
            deliver(rankOfHeader_[std::size_t(header)], std::move(outcome));
        }
        early_.clear();
    }

    // One reading pass; false when the archive cannot be read to its end.
    bool readPass()
    {
        ArchiveHandle handle = openArchive(source_);
        archive* a = handle.get();
        archive_entry* entry = nullptr;
        QString fatal;
        for (std::size_t header = 0; header < listed_.size() && fatal.isEmpty(); ++header) {
            poll();
            const int result = archive_read_next_header(a, &entry);
            const Listed& item = listed_[header];
            if (result == ARCHIVE_EOF || (result >= ARCHIVE_WARN && memberName(entry) != item.name)) {
                fatal = QStringLiteral("the archive changed while it was read");
                break;
            }
            if (result < ARCHIVE_WARN) {
                fatal = libraryMessage(a);
                break;
            }
            const int rank = rankOfHeader_[header];
            if (rank < next_ || kept_.contains(rank))
                continue;
            if (item.kind != Kind::Wanted) {
                deliver(rank, { {}, kindMessage(item), false });
                continue;
            }
            std::optional<Outcome> outcome = rank == next_ ? readMember(a, item) : readEarly(a, item);
            if (!outcome)
                continue; // left to a later pass
            if (outcome->fatal) {
                fatal = outcome->message;
                outcome->message = about(item.name, QStringLiteral("damaged: %1").arg(fatal));
            }
            deliver(rank, std::move(*outcome));
        }
        if (fatal.isEmpty())
            return true;
        // Whatever is still to come cannot be read: each member says so, in turn.
        for (int rank = next_; rank < int(order_.size()); ++rank) {
            if (!kept_.contains(rank))
                deliver(rank,
                    { {},
                        about(listed_[std::size_t(order_[std::size_t(rank)])].name,
                            QStringLiteral("not read, the archive is damaged: %1").arg(fatal)),
                        false });
        }
        return false;
    }

    QString kindMessage(const Listed& item) const
    {
        switch (item.kind) {
        case Kind::Nested:
            return about(item.name, QStringLiteral("an archive inside an archive is not read"));
        case Kind::Encrypted:
            return about(item.name, QStringLiteral("encrypted"));
        case Kind::Link:
            return about(item.name, QStringLiteral("a link; links are not followed"));
        case Kind::Special:
            return about(item.name, QStringLiteral("not a regular file"));
        case Kind::Ignored:
        case Kind::Wanted:
            break;
        }
        return {};
    }

    // The member's bytes as they arrive, refused as soon as they pass a limit.
    Outcome readMember(archive* a, const Listed& item)
    {
        Outcome outcome;
        if (item.declaredSize > 0 && std::uint64_t(item.declaredSize) > limits_.maxMemberBytes) {
            outcome.message = tooLarge(item);
            return outcome;
        }
        // The declared size is reserved once the data passes one block: a
        // damaged header may declare megabytes for a member that holds a few bytes.
        bool reserved = item.declaredSize <= 0;
        const std::int64_t start = archive_filter_bytes(a, -1);
        // One block for every member, left unfilled: libarchive writes what it returns.
        if (!block_)
            block_ = std::make_unique_for_overwrite<char[]>(kBlockBytes);
        char* const block = block_.get();
        for (;;) {
            poll();
            const la_ssize_t got = archive_read_data(a, block, kBlockBytes);
            if (got == 0)
                return outcome;
            if (got == ARCHIVE_RETRY || got == ARCHIVE_WARN)
                continue;
            if (got < 0) {
                const QString reason = libraryMessage(a);
                if (got == ARCHIVE_FATAL)
                    return { {}, reason, true };
                return { {}, about(item.name, QStringLiteral("damaged: %1").arg(reason)), false };
            }
            const std::uint64_t total = std::uint64_t(outcome.bytes.size()) + std::uint64_t(got);
            if (total > limits_.maxMemberBytes)
                return { {}, tooLarge(item), false };
            const std::uint64_t compressed
                = std::uint64_t(std::max<std::int64_t>(1, archive_filter_bytes(a, -1) - start));
            if (total > limits_.bombFloor && total > limits_.bombRatio * compressed)
                return { {},
                    about(item.name,
                        QStringLiteral("expands to more than %1 times its compressed size; refused as a bomb")
                            .arg(limits_.bombRatio)),
                    false };
            if (!reserved && total > kBlockBytes) {
                outcome.bytes.reserve(
                    qsizetype(std::min<std::uint64_t>(std::uint64_t(item.declaredSize), limits_.bombFloor)));
                reserved = true;
            }
            outcome.bytes.append(block, qsizetype(got));
        }
    }

    QString tooLarge(const Listed& item) const
    {
        return about(item.name, QStringLiteral("larger than %1 MiB").arg(limits_.maxMemberBytes >> 20));
    }

    // Keeps the outcome for its turn, then hands out every outcome whose turn has come.
    void deliver(int rank, Outcome outcome)
    {
        keptBytes_ += std::uint64_t(outcome.bytes.size());
        kept_.emplace(rank, std::move(outcome));
        for (auto it = kept_.find(next_); it != kept_.end(); it = kept_.find(next_)) {
            Outcome due = std::move(it->second);
            keptBytes_ -= std::uint64_t(due.bytes.size());
            kept_.erase(it);
            const int position = next_++;
            if (!due.message.isEmpty()) {
                skip(due.message);
            } else if (callbacks_.take) {
                ArchiveMember member;
                member.name = listed_[std::size_t(order_[std::size_t(position)])].name;
                member.bytes = std::move(due.bytes);
                member.position = position;
                member.count = int(order_.size());
                callbacks_.take(std::move(member));
            }
        }
    }

    const Source source_;
    const ArchiveCallbacks& callbacks_;
    const ArchiveLimits limits_;
    std::vector<Listed> listed_; // every header, in the archive's order
    QString listingDamage_; // the first pass stopped early
    std::map<int, Outcome> early_; // by header: read while listing, until the order is known
    std::vector<int> order_; // headers not ignored, in natural order
    std::vector<int> rankOfHeader_; // place in order_, -1: ignored
    std::map<int, Outcome> kept_; // by rank, until the turn comes
    std::uint64_t keptBytes_ = 0;
    int next_ = 0; // the rank handed out next
    std::unique_ptr<char[]> block_; // what readMember reads into
};

} // namespace

QStringList archiveExtensions()
{
    QStringList extensions;
    for (const char* extension : kExtensions)
        extensions << QLatin1String(extension);
    return extensions;
}

bool isArchivePath(const QString& path)
{
    // Asked for every member of an archive: views, no copies.
    const QStringView name = QStringView(path).mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    for (const char* extension : kExtensions) {
        const QLatin1String suffix(extension);
        const qsizetype dot = name.size() - suffix.size() - 1; // where the dot must stand
        if (dot > 0 && name[dot] == QLatin1Char('.') && name.endsWith(suffix, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

void readArchive(const QString& path, const ArchiveCallbacks& callbacks, const ArchiveLimits& limits)
{
    Reader(Source { path, nullptr }, callbacks, limits).run();
}

void readArchive(const QByteArray& bytes, const ArchiveCallbacks& callbacks, const ArchiveLimits& limits)
{
    Reader(Source { {}, &bytes }, callbacks, limits).run();
}

} // namespace quorvel
