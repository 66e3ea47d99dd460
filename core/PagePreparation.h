// How a picture entry's page is prepared between decoding and the page rule:
// one plain value per entry, its steps applied in the order declared here
// (rotate, crop, split, straighten, trim, clean up, fit to width), except
// that a page is cleaned up before it is straightened and trimmed, so that
// both find its lines and content on white paper; a scan's steps are decided
// for each picture as it is built, after rotate and crop
// (preparation/ScanDecision.h). Shared by the list,
// the command line, projects and batch builds. Also the command line's
// values for it and the short description the list shows.
#pragma once

#include <QRect>
#include <QString>
#include <optional>

namespace quorvel {

struct PagePreparation {
    enum class Split { None, LeftFirst, RightFirst };

    int rotate = 0; // 0, 90, 180 or 270 degrees clockwise, after the camera orientation
    std::optional<QRect> crop; // in the rotated picture's pixels
    Split split = Split::None; // a spread into two pages at its gutter
    bool deskew = false; // turn skewed text lines straight
    bool trim = false; // cut the margins away, keeping a thin even one
    bool clean = false; // paper to white, ink to near black, specks and shadows away
    bool fitWidth = false; // 480 wide, cut into pages between lines
    bool scan = false; // each picture prepared as its scan needs, decided when it is built

    bool isEmpty() const { return *this == PagePreparation {}; }
    bool operator==(const PagePreparation&) const = default;
};

// The value of --rotate: "90", "180" or "270". nullopt with a one-line
// reason in `error` otherwise.
std::optional<int> parseRotation(const QString& text, QString* error = nullptr);

// The value of --crop: "WxH+X+Y" in pixels of the rotated picture, width and
// height at least 1, every number at most 65535 (the largest picture side).
std::optional<QRect> parseCrop(const QString& text, QString* error = nullptr);

// The value of --split: none (the option alone) or "ltr" for left page first,
// "rtl" for right page first.
std::optional<PagePreparation::Split> parseSplit(const QString& text, QString* error = nullptr);

// "WxH+X+Y", as parseCrop reads it.
QString cropText(const QRect& crop);

// A short description for the list, e.g. "rotated 90°, split (right
// first), straightened"; empty when nothing is prepared.
QString describePreparation(const PagePreparation& preparation);

} // namespace quorvel
