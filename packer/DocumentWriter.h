// Packs a page folder into a document file.
#pragma once

#include <string>

namespace quorvel::packer {

class PageFolder;

// Checks every page and writes the document through a temporary file beside
// `outputPath`, flushed to disk and renamed over it. On any fault it throws
// PackError and leaves `outputPath` as it was and no temporary file behind.
void writeDocument(const std::string& gameCode, const PageFolder& pages, const std::string& outputPath);

} // namespace quorvel::packer
