// The preview window's picture box: draws its picture from its top-left
// corner by the proportional-stretch rule.
#pragma once

#include "pictures/Picture.h"

#include <QImage>
#include <QWidget>

namespace quorvel {

class PreviewPicture : public QWidget {
    Q_OBJECT
public:
    explicit PreviewPicture(QWidget* parent = nullptr);
    void setPicture(const Picture& picture);
    const Picture& picture() const { return picture_; }
    // The rectangle the picture takes in the box (empty without a picture).
    QRect drawnRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Picture picture_;
    QImage cache_;
};

} // namespace quorvel
