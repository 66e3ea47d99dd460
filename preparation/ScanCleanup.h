// Cleaning up a scanned page: its paper made white wherever the light fell
// on it (a yellowed sheet, light falling off towards the spine, a gutter's
// shadow, a scanner's dark border), its ink brought to near black by a tone
// curve that keeps the soft edges of letters, and specks of dust away from
// the text taken out. Pictures on the page (photos, coloured artwork,
// screenshots) keep their colours and tones.
#pragma once

#include <QImage>
#include <cstdint>

namespace quorvel {

// Cleans `page` up in place (converted to 32-bit colour first if it is not).
// Pixels that are not opaque are left as they are; a page under 8 pixels on a
// side, or one whose commonest level is dark (no paper: a dark picture, light
// text on dark), is left whole.
void cleanUpScan(QImage& page);

// Bytes cleanUpScan holds at most beside a page of `pixels` pixels.
std::uint64_t scanCleanupMemory(std::uint64_t pixels);

} // namespace quorvel
