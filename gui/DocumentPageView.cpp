#include "gui/DocumentPageView.h"

#include "packer/DocumentReader.h"
#include "packer/PackError.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <new>

namespace quorvel {

namespace {

constexpr int kCacheKiB = 32 * 1024; // decoded pages kept, by their size
constexpr std::uint64_t kMaxScrollRange = 1u << 30;
constexpr int kLineStep = 40;
constexpr int kMinMargin = 2; // beside a page when the view is narrower than the column
const QColor kBackground(58, 58, 58);
const QColor kNumberColor(200, 200, 200);
const QColor kFailedPage(110, 40, 40);

// Resets a flag when the scope ends, also by an exception.
class FlagScope {
public:
    explicit FlagScope(bool& flag)
        : flag_(flag)
        , old_(flag)
    {
        flag_ = true;
    }
    ~FlagScope() { flag_ = old_; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& flag_;
    bool old_;
};

} // namespace

DocumentPageView::DocumentPageView(const packer::DocumentReader& document, PageColumn column, QWidget* parent)
    : QAbstractScrollArea(parent)
    , document_(document)
    , column_(std::move(column))
    , cache_(kCacheKiB)
{
    setObjectName(QStringLiteral("DocumentPages"));
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { followScrolling(); });
    updateScrollBars();
}

void DocumentPageView::updateScrollBars()
{
    const FlagScope positioning(positioning_);
    const std::uint64_t content = column_.height(zoom_);
    unit_ = std::max<std::uint64_t>(1, (content + kMaxScrollRange - 1) / kMaxScrollRange);
    const int viewHeight = viewport()->height();
    QScrollBar* vertical = verticalScrollBar();
    vertical->setRange(0, int((maxScrollY() + unit_ - 1) / unit_));
    vertical->setPageStep(std::max(1, int(std::uint64_t(viewHeight) / unit_)));
    vertical->setSingleStep(std::max(1, int(std::uint64_t(kLineStep * zoom_) / unit_)));
    QScrollBar* horizontal = horizontalScrollBar();
    horizontal->setRange(0, std::max(0, PageColumn::kPageWidth * zoom_ + 2 * kMinMargin - viewport()->width()));
    horizontal->setPageStep(viewport()->width());
    horizontal->setSingleStep(kLineStep);
}

std::uint64_t DocumentPageView::maxScrollY() const
{
    const std::uint64_t content = column_.height(zoom_);
    const auto viewHeight = std::uint64_t(std::max(0, viewport()->height()));
    return content > viewHeight ? content - viewHeight : 0;
}

std::uint64_t DocumentPageView::scrollY() const
{
    return std::min(std::uint64_t(verticalScrollBar()->value()) * unit_, maxScrollY());
}

void DocumentPageView::setScrollY(std::uint64_t y)
{
    verticalScrollBar()->setValue(int(std::min(y, maxScrollY()) / unit_));
}

void DocumentPageView::followScrolling()
{
    if (positioning_ || pageCount() == 0)
        return;
    const std::uint32_t page = column_.pageAt(scrollY(), zoom_);
    if (page == current_)
        return;
    current_ = page;
    emit currentPageChanged();
}

void DocumentPageView::showPage(std::uint32_t page)
{
    if (pageCount() == 0)
        return;
    page = std::min(page, pageCount() - 1);
    {
        const FlagScope positioning(positioning_);
        setScrollY(column_.slotTop(page, zoom_));
    }
    viewport()->update();
    if (page == current_)
        return;
    current_ = page;
    emit currentPageChanged();
}

void DocumentPageView::setZoom(int zoom)
{
    zoom = std::clamp(zoom, 1, 2);
    if (zoom == zoom_)
        return;
    const std::uint64_t y = scrollY();
    const int x = horizontalScrollBar()->value();
    const int oldZoom = zoom_;
    // The current page stays in view: where the view starts inside it is
    // kept, or, when it starts above it (the last pages), the page goes to the top.
    const bool aboveCurrent = pageCount() > 0 && y < column_.slotTop(current_, oldZoom);
    zoom_ = zoom;
    updateScrollBars();
    {
        const FlagScope positioning(positioning_);
        horizontalScrollBar()->setValue(x / oldZoom * zoom);
        if (!aboveCurrent)
            setScrollY(y / std::uint64_t(oldZoom) * std::uint64_t(zoom));
    }
    if (aboveCurrent)
        showPage(current_);
    viewport()->update();
    emit zoomChanged();
}

bool DocumentPageView::navigate(const QKeyEvent& event)
{
    const std::uint32_t last = pageCount() == 0 ? 0 : pageCount() - 1;
    switch (event.key()) {
    case Qt::Key_PageDown:
        showPage(current_ < last ? current_ + 1 : last);
        return true;
    case Qt::Key_PageUp:
        showPage(current_ > 0 ? current_ - 1 : 0);
        return true;
    case Qt::Key_Home:
        showPage(0);
        return true;
    case Qt::Key_End:
        showPage(last);
        return true;
    case Qt::Key_1:
    case Qt::Key_Minus:
        setZoom(1);
        return true;
    case Qt::Key_2:
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        setZoom(2);
        return true;
    default:
        return false;
    }
}

void DocumentPageView::keyPressEvent(QKeyEvent* event)
{
    if (navigate(*event))
        event->accept();
    else
        QAbstractScrollArea::keyPressEvent(event);
}

void DocumentPageView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

QSize DocumentPageView::sizeHint() const
{
    const int frame = 2 * frameWidth();
    return QSize(column_.width(zoom_) + frame + verticalScrollBar()->sizeHint().width(),
        QAbstractScrollArea::sizeHint().height());
}

int DocumentPageView::pageLeft() const
{
    // Centred while the page fits; the margins give way before a scroll bar comes.
    const int free = viewport()->width() - PageColumn::kPageWidth * zoom_;
    return free >= 2 * kMinMargin ? free / 2 : kMinMargin - horizontalScrollBar()->value();
}

QRect DocumentPageView::pageRect(std::uint32_t page) const
{
    const auto top = std::int64_t(column_.pageTop(page, zoom_)) - std::int64_t(scrollY());
    const auto clampedTop = int(std::clamp<std::int64_t>(top, -(1 << 30), 1 << 30));
    return QRect(pageLeft(), clampedTop, PageColumn::kPageWidth * zoom_, int(column_.pageHeight(page)) * zoom_);
}

QImage DocumentPageView::pageImage(std::uint32_t index, QString& failure)
{
    if (const QImage* cached = cache_.object(index))
        return *cached;
    try {
        const packer::DocumentPage page = document_.page(index);
        const std::vector<unsigned char> bytes = document_.readPage(page);
        QImage image;
        if (!image.loadFromData(bytes.data(), int(bytes.size()), "PNG")) {
            failure = QStringLiteral("Page %1 cannot be decoded.").arg(QString::fromStdString(page.name));
            return {};
        }
        ++decoded_;
        cache_.insert(index, new QImage(image), int(std::max<qsizetype>(1, image.sizeInBytes() / 1024)));
        return image;
    } catch (const packer::PackError& error) {
        failure = QString::fromLocal8Bit(error.what());
    } catch (const std::bad_alloc&) {
        failure = QStringLiteral("Not enough memory");
    }
    return {};
}

void DocumentPageView::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), kBackground);
    painter.setPen(kNumberColor);
    if (pageCount() == 0) {
        painter.drawText(viewport()->rect(), Qt::AlignCenter, QStringLiteral("This document has no pages."));
        return;
    }
    const std::uint64_t bottom = scrollY() + std::uint64_t(viewport()->height());
    for (std::uint32_t page = column_.pageAt(scrollY(), zoom_);
         page < pageCount() && column_.slotTop(page, zoom_) < bottom; ++page) {
        const QRect area = pageRect(page);
        const QRect numberArea(
            area.left(), area.top() - PageColumn::kGap * zoom_, area.width(), PageColumn::kGap * zoom_);
        painter.setPen(kNumberColor);
        painter.drawText(numberArea, Qt::AlignLeft | Qt::AlignVCenter,
            QStringLiteral("Page %1 of %2").arg(page + 1).arg(pageCount()));
        QString failure;
        const QImage image = pageImage(page, failure);
        if (!image.isNull()) {
            painter.drawImage(area, image);
            continue;
        }
        painter.fillRect(area, kFailedPage);
        painter.setPen(Qt::white);
        painter.drawText(area.adjusted(8, 0, -8, 0), Qt::AlignCenter | Qt::TextWordWrap, failure);
    }
}

} // namespace quorvel
