// Archives made in a test with libarchive's own writer, as real archives of
// each kind, plus the writer's options to make them damaged or odd.
#pragma once

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <archive.h>
#include <archive_entry.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace quorvel::test {

struct ArchiveItem {
    ArchiveItem(std::string name, QByteArray bytes = {}, unsigned type = AE_IFREG, std::string linkTarget = {},
        std::int64_t repeatZeros = 0)
        : name(std::move(name))
        , bytes(std::move(bytes))
        , type(type)
        , linkTarget(std::move(linkTarget))
        , repeatZeros(repeatZeros)
    {
    }

    std::string name;
    QByteArray bytes;
    unsigned type; // AE_IFREG, AE_IFLNK, AE_IFDIR, AE_IFIFO ...
    std::string linkTarget; // for AE_IFLNK
    std::int64_t repeatZeros; // instead of `bytes`: this many zero bytes, written in blocks
};

enum class ArchiveKind { Zip, SevenZip, Tar, TarGz, TarXz, TarZst, TarBz2 };

// The archive's bytes. `options` goes to archive_write_set_options (for
// example "zip:encryption=zipcrypt" with `passphrase`). Throws
// std::runtime_error with the writer's message.
inline QByteArray makeArchive(ArchiveKind kind, const std::vector<ArchiveItem>& items, const char* options = nullptr,
    const char* passphrase = nullptr)
{
    archive* a = archive_write_new();
    switch (kind) {
    case ArchiveKind::Zip:
        archive_write_set_format_zip(a);
        break;
    case ArchiveKind::SevenZip:
        archive_write_set_format_7zip(a);
        break;
    default:
        archive_write_set_format_pax_restricted(a);
        break;
    }
    if (kind == ArchiveKind::TarGz)
        archive_write_add_filter_gzip(a);
    if (kind == ArchiveKind::TarXz)
        archive_write_add_filter_xz(a);
    if (kind == ArchiveKind::TarZst)
        archive_write_add_filter_zstd(a);
    if (kind == ArchiveKind::TarBz2)
        archive_write_add_filter_bzip2(a);
    const auto fail = [&](const char* what) {
        const std::string message = std::string(what) + ": " + (archive_error_string(a) ? archive_error_string(a) : "");
        archive_write_free(a);
        throw std::runtime_error(message);
    };
    if (passphrase && archive_write_set_passphrase(a, passphrase) != ARCHIVE_OK)
        fail("passphrase");
    if (options && archive_write_set_options(a, options) != ARCHIVE_OK)
        fail("options");
    // Left uninitialised: only the pages the writer fills take memory.
    constexpr std::size_t kCapacity = std::size_t(256) << 20;
    const std::unique_ptr<char[]> buffer(new char[kCapacity]);
    std::size_t used = 0;
    if (archive_write_open_memory(a, buffer.get(), kCapacity, &used) != ARCHIVE_OK)
        fail("open");
    for (const ArchiveItem& item : items) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, item.name.c_str());
        archive_entry_set_filetype(entry, item.type);
        archive_entry_set_perm(entry, item.type == AE_IFDIR ? 0755 : 0644);
        archive_entry_set_mtime(entry, 1700000000, 0);
        if (item.type == AE_IFLNK)
            archive_entry_set_symlink(entry, item.linkTarget.c_str());
        const std::int64_t size = item.repeatZeros ? item.repeatZeros : item.bytes.size();
        if (item.type == AE_IFREG)
            archive_entry_set_size(entry, size);
        if (archive_write_header(a, entry) != ARCHIVE_OK)
            fail("header");
        if (item.type == AE_IFREG && item.repeatZeros) {
            const std::vector<char> zeros(1 << 20, 0);
            for (std::int64_t left = item.repeatZeros; left > 0; left -= std::int64_t(zeros.size()))
                archive_write_data(
                    a, zeros.data(), std::size_t(std::min<std::int64_t>(left, std::int64_t(zeros.size()))));
        } else if (item.type == AE_IFREG && !item.bytes.isEmpty()) {
            if (archive_write_data(a, item.bytes.constData(), std::size_t(item.bytes.size())) < 0)
                fail("data");
        }
        archive_entry_free(entry);
    }
    if (archive_write_close(a) != ARCHIVE_OK)
        fail("close");
    archive_write_free(a);
    return QByteArray(buffer.get(), qsizetype(used));
}

} // namespace quorvel::test
