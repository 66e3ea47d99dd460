// Writes a document's pages back as page files.
#pragma once

#include <string>

namespace quorvel::packer {

class DocumentReader;

// Writes every page byte for byte into `folder`, which must be empty or
// missing (then it is created; its parent must exist) and not a symbolic
// link. On a fault it throws PackError and removes what it wrote.
void extractPages(const DocumentReader& document, const std::string& folder);

} // namespace quorvel::packer
