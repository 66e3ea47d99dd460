#include "core/Colors.h"

#include <QGuiApplication>
#include <QPalette>

namespace quorvel {

namespace {

// Classic desktop colours by system-colour index (0x00RRGGBB here).
QRgb defaultSystemColor(int index)
{
    static const QRgb table[] = {
        0xC8C8C8, // 0 scroll bar
        0x000000, // 1 background
        0x99B4D1, // 2 active caption
        0xBFCDDB, // 3 inactive caption
        0xF0F0F0, // 4 menu
        0xFFFFFF, // 5 window
        0x646464, // 6 window frame
        0x000000, // 7 menu text
        0x000000, // 8 window text
        0x000000, // 9 caption text
        0xB4B4B4, // 10 active border
        0xF4F7FC, // 11 inactive border
        0xABABAB, // 12 app workspace
        0x0078D7, // 13 highlight
        0xFFFFFF, // 14 highlight text
        0xF0F0F0, // 15 button face
        0xA0A0A0, // 16 button shadow
        0x6D6D6D, // 17 grey text
        0x000000, // 18 button text
        0x000000, // 19 inactive caption text
        0xFFFFFF, // 20 button highlight
        0x696969, // 21 3D dark shadow
        0xE3E3E3, // 22 3D light
        0x000000, // 23 info text
        0xFFFFE1, // 24 info background
        0x000000, // 25 (unused)
        0x0066CC, // 26 hot light
        0xB9D1EA, // 27 gradient active caption
        0xD7E4F2, // 28 gradient inactive caption
        0x3399FF, // 29 menu highlight
        0xF0F0F0, // 30 menu bar
    };
    if (index < 0 || index >= int(std::size(table)))
        return 0x000000;
    return table[index];
}

QColor paletteSystemColor(int index)
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return QColor(defaultSystemColor(index));
    const QPalette palette = QGuiApplication::palette();
    switch (index) {
    case 5:
        return palette.color(QPalette::Base);
    case 7:
    case 8:
        return palette.color(QPalette::Text);
    case 13:
        return palette.color(QPalette::Highlight);
    case 14:
        return palette.color(QPalette::HighlightedText);
    case 15:
        return palette.color(QPalette::Button);
    case 18:
        return palette.color(QPalette::ButtonText);
    case 26:
        return palette.color(QPalette::Link);
    default:
        return QColor(defaultSystemColor(index));
    }
}

} // namespace

QColor colorFromRef(ColorRef ref)
{
    if (ref < 0)
        return paletteSystemColor(ref & 0xFF);
    const auto value = static_cast<std::uint32_t>(ref);
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

ColorRef refFromColor(const QColor& color)
{
    return ColorRef(color.red() | (color.green() << 8) | (color.blue() << 16));
}

} // namespace quorvel
