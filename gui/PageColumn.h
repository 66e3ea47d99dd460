// Where each page of a document lies in the viewer's column: the pages one
// under the other at their own height, each with a gap above it that holds
// its number, all scaled by the zoom (1 or 2). Plain arithmetic, no widgets.
#pragma once

#include <cstdint>
#include <vector>

namespace quorvel {

class PageColumn {
public:
    static constexpr int kPageWidth = 480;
    static constexpr int kGap = 20; // above every page, and below the last
    static constexpr int kMargin = 12; // left and right of the pages

    // Pages are added in order with their height in pixels.
    void addPage(std::uint32_t height);

    std::uint32_t pageCount() const { return std::uint32_t(starts_.size() - 1); }
    std::uint32_t pageHeight(std::uint32_t page) const;

    // Whole column at the zoom, gaps and margins included.
    std::uint64_t height(int zoom) const;
    int width(int zoom) const { return (kPageWidth + 2 * kMargin) * zoom; }

    // Where page `page`'s slot (its gap, then the page) starts, and where the
    // page itself starts.
    std::uint64_t slotTop(std::uint32_t page, int zoom) const { return starts_[page] * std::uint64_t(zoom); }
    std::uint64_t pageTop(std::uint32_t page, int zoom) const { return slotTop(page, zoom) + kGap * zoom; }

    // The page whose slot holds `y`; the last page below the column's end.
    // Only meaningful with at least one page.
    std::uint32_t pageAt(std::uint64_t y, int zoom) const;

private:
    // Slot starts at zoom 1; the last entry is where the slot after the last
    // page would start.
    std::vector<std::uint64_t> starts_ { 0 };
};

} // namespace quorvel
