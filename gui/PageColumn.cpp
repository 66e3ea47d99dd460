#include "gui/PageColumn.h"

#include <algorithm>

namespace quorvel {

void PageColumn::addPage(std::uint32_t height)
{
    starts_.push_back(starts_.back() + kGap + height);
}

std::uint32_t PageColumn::pageHeight(std::uint32_t page) const
{
    return std::uint32_t(starts_[page + 1] - starts_[page] - kGap);
}

std::uint64_t PageColumn::height(int zoom) const
{
    return (starts_.back() + kGap) * std::uint64_t(zoom);
}

std::uint32_t PageColumn::pageAt(std::uint64_t y, int zoom) const
{
    const std::uint64_t atZoomOne = y / std::uint64_t(zoom);
    // The first slot starting after y, then one back.
    const auto after = std::upper_bound(starts_.begin(), starts_.end() - 1, atZoomOne);
    return std::uint32_t(std::max<std::ptrdiff_t>(after - starts_.begin() - 1, 0));
}

} // namespace quorvel
