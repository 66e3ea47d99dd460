// folvane.exe: packs a folder of page files into DOCUMENT.DAT in the working
// directory, and lists or extracts a document.
//
//   folvane.exe GAMECODE FOLDER
//   folvane.exe --list FILE
//   folvane.exe --extract FILE DIR
//   folvane.exe --check FILE
//   folvane.exe --help | --version
//
// Exit codes: 0 done, 1 bad input or a failed write, 2 wrong usage.
#include "packer/DocumentReader.h"
#include "packer/DocumentWriter.h"
#include "packer/GameCode.h"
#include "packer/PackError.h"
#include "packer/PageExtractor.h"
#include "packer/PageFolder.h"

#include <cstdio>
#include <new>
#include <string>

using namespace quorvel::packer;

namespace {

constexpr const char* kProgram = "folvane.exe";
constexpr const char* kOutputName = "DOCUMENT.DAT";
constexpr int kExitBadInput = 1;
constexpr int kExitUsage = 2;

int usage()
{
    std::fprintf(stderr, "%s: usage: %s GAMECODE FOLDER | --list FILE | --extract FILE DIR | --check FILE\n", kProgram,
        kProgram);
    return kExitUsage;
}

int help()
{
    std::printf("Usage:\n");
    const char* const forms[][2] = {
        { "GAMECODE FOLDER   ", "pack FOLDER's numbered page files into DOCUMENT.DAT here" },
        { "--list FILE       ", "list the pages of a document" },
        { "--extract FILE DIR", "write a document's pages into DIR" },
        { "--check FILE      ", "verify all of a document: header, table, every page and CRC" },
        { "-h, --help        ", "show this text" },
        { "-v, --version     ", "show the version" },
    };
    for (const auto& [form, meaning] : forms)
        std::printf("  %s %s   %s\n", kProgram, form, meaning);
    std::printf("\nExit status: 0 done, 1 bad input or a failed write, 2 wrong usage.\n");
    return std::fflush(stdout) == 0 ? 0 : kExitBadInput;
}

void listDocument(const std::string& path)
{
    const DocumentReader document(path);
    std::printf("Game code: %s\n", document.gameCode().c_str());
    std::printf("Pages: %u\n", document.pageCount());
    document.forEachPage([&](const DocumentPage& page) {
        const PngSize size = document.readPageSize(page);
        std::printf("%s %ux%u %llu bytes\n", page.name.c_str(), size.width, size.height,
            static_cast<unsigned long long>(page.entry.length));
    });
    if (std::fflush(stdout) != 0)
        throw PackError("cannot write the listing");
}

// The reader verifies everything as it opens the document; a fault has
// been thrown by then.
void checkDocument(const std::string& path)
{
    const DocumentReader document(path);
    std::printf("%s: good, game code %s, %u pages\n", path.c_str(), document.gameCode().c_str(), document.pageCount());
    if (std::fflush(stdout) != 0)
        throw PackError("cannot write the result");
}

int run(int argc, char** argv)
{
    if (argc < 2)
        return usage();
    const std::string first = argv[1];
    if (first == "--help" || first == "-h") {
        if (argc != 2)
            return usage();
        return help();
    }
    if (first == "--version" || first == "-v") {
        if (argc != 2)
            return usage();
        std::printf("%s %s\n", kProgram, QUORVEL_VERSION);
        return std::fflush(stdout) == 0 ? 0 : kExitBadInput;
    }
    if (first == "--list") {
        if (argc != 3)
            return usage();
        listDocument(argv[2]);
    } else if (first == "--extract") {
        if (argc != 4)
            return usage();
        extractPages(DocumentReader(argv[2]), argv[3]);
    } else if (first == "--check") {
        if (argc != 3)
            return usage();
        checkDocument(argv[2]);
    } else if (first.starts_with("-") || argc != 3) {
        return usage();
    } else {
        const std::string gameCode = first;
        // The game code is checked before the folder is looked at.
        if (!isValidGameCode(gameCode))
            throw PackError("game code " + gameCode + " is not four capital letters and five digits");
        writeDocument(gameCode, PageFolder(argv[2]), kOutputName);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        return run(argc, argv);
    } catch (const PackError& error) {
        std::fprintf(stderr, "%s: %s\n", kProgram, error.what());
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "%s: out of memory\n", kProgram);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", kProgram, error.what());
    }
    return kExitBadInput;
}
