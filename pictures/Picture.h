// A loaded picture: its size in pixels and a way to draw it scaled into any
// rectangle. Decoders produce PictureData; Picture is the cheap value that the
// loader fills and the build and the preview hold.
#pragma once

#include <QImage>
#include <QRect>
#include <QSize>
#include <memory>

class QPainter;

namespace quorvel {

class PictureData {
public:
    virtual ~PictureData() = default;
    // Nominal size in pixels, upright. A JPEG decoded at a reduced DCT scale
    // still reports its full size here.
    virtual QSize size() const = 0;
    // The size of the pixels held: a raster decoded at a reduced scale holds
    // fewer than its nominal size, a PDF page rendered for a crop more.
    virtual QSize pixelSize() const { return size(); }
    // The picture stretched to `target` (both sides >= 1), as premultiplied
    // ARGB32: transparent where the picture is, so drawing it over black is
    // just dropping the alpha channel.
    virtual QImage render(QSize target) const = 0;
};

// A decoded raster picture, possibly held at a reduced scale.
class RasterPicture : public PictureData {
public:
    // `pixels` in any QImage format; it is kept as ARGB32 premultiplied (or
    // RGB32 when opaque). `nominal` defaults to the pixel size.
    explicit RasterPicture(QImage pixels, QSize nominal = {});
    QSize size() const override { return nominal_; }
    QSize pixelSize() const override { return image_.size(); }
    QImage render(QSize target) const override;
    const QImage& image() const { return image_; }

private:
    QImage image_;
    QSize nominal_;
};

class Picture {
public:
    Picture() = default;
    explicit Picture(std::shared_ptr<const PictureData> data) : data_(std::move(data)) {}

    bool isNull() const { return !data_; }
    int width() const { return data_ ? data_->size().width() : 0; }
    int height() const { return data_ ? data_->size().height() : 0; }
    QSize size() const { return data_ ? data_->size() : QSize(); }
    QSize pixelSize() const { return data_ ? data_->pixelSize() : QSize(); }

    // See PictureData::render; a null picture renders fully transparent.
    QImage render(QSize target) const;
    // Draws the picture stretched into `rect`.
    void draw(QPainter& painter, const QRect& rect) const;

private:
    std::shared_ptr<const PictureData> data_;
};

} // namespace quorvel
