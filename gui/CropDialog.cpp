#include "gui/CropDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

namespace quorvel {

// The picture scaled to fit, and the rectangle dragged over it.
class CropArea : public QWidget {
public:
    CropArea(const QImage& picture, QSize pixels, QWidget* parent)
        : QWidget(parent)
        , picture_(picture)
        , pixels_(pixels.isEmpty() ? picture.size() : pixels)
    {
        setObjectName(QStringLiteral("CropArea"));
        setCursor(Qt::CrossCursor);
        setMinimumSize(160, 160);
    }

    QSize sizeHint() const override
    {
        const QScreen* shown = screen();
        const QSize room = shown ? shown->availableSize() * 3 / 5 : QSize(640, 640);
        return pixels_.scaled(room, Qt::KeepAspectRatio).expandedTo(QSize(160, 160));
    }

    // In the picture's pixels.
    QRect crop() const { return crop_; }
    void setCrop(const QRect& crop) { crop_ = crop.intersected(QRect(QPoint(), pixels_)); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        painter.drawImage(shownRect(), picture_);
        if (crop_.isEmpty())
            return;
        const QRect shown = toWidget(crop_);
        QPainterPath outside;
        outside.addRect(shownRect());
        QPainterPath inside;
        inside.addRect(shown);
        painter.fillPath(outside.subtracted(inside), QColor(0, 0, 0, 128));
        painter.setPen(QPen(Qt::yellow, 1, Qt::DashLine));
        painter.drawRect(shown.adjusted(0, 0, -1, -1));
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        anchor_ = toPicture(event->position().toPoint());
        crop_ = QRect(anchor_, QSize(1, 1));
        update();
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!(event->buttons() & Qt::LeftButton))
            return;
        crop_
            = QRect(anchor_, toPicture(event->position().toPoint())).normalized().intersected(QRect(QPoint(), pixels_));
        update();
    }

private:
    QRect shownRect() const
    {
        QRect shown(QPoint(), pixels_.scaled(size(), Qt::KeepAspectRatio));
        shown.moveCenter(rect().center());
        return shown;
    }
    double scale() const { return double(shownRect().width()) / double(std::max(1, pixels_.width())); }
    QPoint toPicture(QPoint at) const
    {
        const QRect shown = shownRect();
        const double s = scale();
        const int x = std::clamp(int((at.x() - shown.left()) / s), 0, std::max(0, pixels_.width() - 1));
        const int y = std::clamp(int((at.y() - shown.top()) / s), 0, std::max(0, pixels_.height() - 1));
        return { x, y };
    }
    QRect toWidget(const QRect& crop) const
    {
        const QRect shown = shownRect();
        const double s = scale();
        return QRect(shown.left() + int(crop.left() * s), shown.top() + int(crop.top() * s),
            std::max(1, int(crop.width() * s)), std::max(1, int(crop.height() * s)));
    }

    QImage picture_; // as shown, perhaps smaller than the picture
    QSize pixels_; // the picture's own size, the crop's pixels
    QRect crop_;
    QPoint anchor_;
};

CropDialog::CropDialog(const QImage& picture, QSize pixels, const std::optional<QRect>& initial, QWidget* parent)
    : QDialog(parent)
    , area_(new CropArea(picture, pixels, this))
{
    setObjectName(QStringLiteral("CropDialog"));
    setWindowTitle(QStringLiteral("Crop"));
    if (initial)
        area_->setCrop(*initial);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Drag a rectangle over the part of the picture to keep."), this));
    layout->addWidget(area_, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

QRect CropDialog::crop() const
{
    return area_->crop();
}

} // namespace quorvel
