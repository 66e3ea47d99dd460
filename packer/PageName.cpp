#include "packer/PageName.h"

namespace quorvel::packer {

namespace {
constexpr std::string_view kSuffix = ".png";
constexpr std::size_t kMaxDigits = 10;
} // namespace

std::string pageFileName(std::uint32_t number)
{
    std::string digits = std::to_string(number);
    if (digits.size() < 4)
        digits.insert(0, 4 - digits.size(), '0');
    return digits + std::string(kSuffix);
}

std::optional<std::uint32_t> pageNumberFromName(std::string_view name)
{
    if (name.size() <= kSuffix.size() || !name.ends_with(kSuffix))
        return std::nullopt;
    const std::string_view digits = name.substr(0, name.size() - kSuffix.size());
    if (digits.size() < 4 || digits.size() > kMaxDigits)
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + std::uint64_t(c - '0');
    }
    if (value > kMaxPageNumber)
        return std::nullopt;
    // Only the canonical spelling counts: no leading zeros beyond four digits.
    if (pageFileName(std::uint32_t(value)) != name)
        return std::nullopt;
    return std::uint32_t(value);
}

} // namespace quorvel::packer
