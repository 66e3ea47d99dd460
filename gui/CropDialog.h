// "Crop...": the picture shown whole with a rectangle the user drags over
// it; the rectangle is given back in the picture's own pixels.
#pragma once

#include <QDialog>
#include <QImage>
#include <QRect>
#include <optional>

namespace quorvel {

class CropArea;

class CropDialog : public QDialog {
    Q_OBJECT
public:
    // `picture` as the crop sees it (after the rotation), shown at any size,
    // of `pixels` size in its own pixels; `initial` is shown first.
    CropDialog(const QImage& picture, QSize pixels, const std::optional<QRect>& initial, QWidget* parent = nullptr);

    // The chosen rectangle in the picture's pixels; empty when none was drawn.
    QRect crop() const;

private:
    CropArea* area_;
};

} // namespace quorvel
