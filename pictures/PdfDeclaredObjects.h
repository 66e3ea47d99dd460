// The size of the object table a PDF file's bytes can make poppler set up.
//
// Poppler sizes its cross-reference table (about 40 bytes an entry) by the
// object numbers a file names before it checks them against the file: "N G
// obj" anywhere (a damaged file is rebuilt by a scan of its lines), an xref
// section's "first count" lines, an xref stream's /Size and /Index, and an
// object stream's /N. The 14 bytes "16000140 0 obj" took 640 MB. Poppler has
// no limit of its own, so the loader reads these numbers from the raw bytes
// before poppler sees them and refuses a file that names far more objects
// than its size can hold. Written by hand for that reason; it reads tokens
// only, no PDF structure.
#pragma once

#include <cstdint>
#include <span>

namespace quorvel {

// The most objects any of those numbers asks for (0 when none does); values
// are saturated at 2^40.
std::int64_t declaredObjectCount(std::span<const std::uint8_t> bytes);

// The most objects a file of `size` bytes is taken with: one for every 16
// bytes (an object takes more, even compressed in an object stream; poppler
// then needs at most 5 bytes of table for each byte of file), and room for a
// million in a smaller file.
std::int64_t maxDeclaredObjects(std::size_t size);

} // namespace quorvel
