#include "gui/DocumentViewer.h"

#include "gui/Dialogs.h"
#include "gui/DocumentPageView.h"
#include "gui/PageColumn.h"
#include "packer/DocumentReader.h"
#include "packer/PackError.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

void quorvelInitResources();

namespace quorvel {

namespace {

constexpr int kPreferredHeight = 820;

QToolButton* zoomButton(const QString& name, const QString& text, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(text);
    button->setCheckable(true);
    button->setAutoExclusive(true);
    // Keys stay with the pages.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

DocumentViewer* DocumentViewer::view(const QString& path, QWidget* owner)
{
    std::unique_ptr<packer::DocumentReader> document;
    PageColumn column;
    try {
        document = std::make_unique<packer::DocumentReader>(QFile::encodeName(path).toStdString(),
            [&column](const packer::DocumentPage&, const packer::PngSize& size) { column.addPage(size.height); });
    } catch (const packer::PackError& error) {
        dialogs::showError(owner, QString::fromLocal8Bit(error.what()));
        return nullptr;
    } catch (...) {
        dialogs::showException(std::current_exception());
        return nullptr;
    }
    auto* viewer = new DocumentViewer(path, std::move(document), std::move(column));
    if (owner)
        connect(owner, &QObject::destroyed, viewer, [viewer] { delete viewer; });
    viewer->centreOn(owner);
    viewer->show();
    viewer->raise();
    viewer->activateWindow();
    return viewer;
}

DocumentViewer::DocumentViewer(const QString& path, std::unique_ptr<packer::DocumentReader> document, PageColumn column)
    : QWidget(nullptr, Qt::Window)
    , fileName_(QFileInfo(path).fileName())
    , document_(std::move(document))
{
    quorvelInitResources();
    setObjectName(QStringLiteral("DocumentViewer"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowIcon(QIcon(QStringLiteral(":/icons/app.svg")));

    pages_ = new DocumentPageView(*document_, std::move(column), this);
    header_ = new QLabel(this);
    header_->setObjectName(QStringLiteral("DocumentHeader"));
    zoom1_ = zoomButton(QStringLiteral("Zoom1"), QStringLiteral("1x"), this);
    zoom2_ = zoomButton(QStringLiteral("Zoom2"), QStringLiteral("2x"), this);
    zoom1_->setChecked(true);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(8, 4, 8, 4);
    top->addWidget(header_, 1);
    top->addWidget(new QLabel(QStringLiteral("Zoom:"), this));
    top->addWidget(zoom1_);
    top->addWidget(zoom2_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(top);
    layout->addWidget(pages_, 1);
    setFocusProxy(pages_);

    connect(pages_, &DocumentPageView::currentPageChanged, this, &DocumentViewer::updateHeader);
    connect(pages_, &DocumentPageView::zoomChanged, this, [this] {
        (pages_->zoom() == 2 ? zoom2_ : zoom1_)->setChecked(true);
        fitWidthToPages();
    });
    connect(zoom1_, &QToolButton::clicked, this, [this] { pages_->setZoom(1); });
    connect(zoom2_, &QToolButton::clicked, this, [this] { pages_->setZoom(2); });
    updateHeader();

    // Wide enough for a page at 1x, as high as the screen allows.
    int height = kPreferredHeight;
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        height = std::min(height, screen->availableGeometry().height() - 80);
    resize(pages_->sizeHint().width(), std::max(height, 200));
}

void DocumentViewer::fitWidthToPages()
{
    // The pages at their zoom, as wide as the screen allows, kept on it.
    const QScreen* shown = screen();
    const QRect room = shown ? shown->availableGeometry() : QRect(0, 0, 1920, 1080);
    resize(std::min(pages_->sizeHint().width(), room.width() - 40), height());
    if (!room.contains(frameGeometry()))
        move(std::clamp(x(), room.left(), std::max(room.left(), room.right() - frameGeometry().width())), y());
}

void DocumentViewer::centreOn(const QWidget* owner)
{
    const QScreen* shown = owner ? owner->screen() : QGuiApplication::primaryScreen();
    if (!shown)
        return;
    QRect frame = frameGeometry();
    frame.moveCenter(
        owner && owner->isVisible() ? owner->frameGeometry().center() : shown->availableGeometry().center());
    const QRect room = shown->availableGeometry();
    frame.moveLeft(std::clamp(frame.left(), room.left(), std::max(room.left(), room.right() - frame.width())));
    frame.moveTop(std::clamp(frame.top(), room.top(), std::max(room.top(), room.bottom() - frame.height())));
    move(frame.topLeft());
}

DocumentViewer::~DocumentViewer()
{
    // The view reads through the document: it goes first.
    delete pages_;
}

QString DocumentViewer::headerText() const
{
    const QString code = QString::fromStdString(document_->gameCode());
    if (pages_->pageCount() == 0)
        return QStringLiteral("No pages · Game code %1").arg(code);
    return QStringLiteral("Page %1 of %2 · Game code %3")
        .arg(pages_->currentPage() + 1)
        .arg(pages_->pageCount())
        .arg(code);
}

void DocumentViewer::updateHeader()
{
    header_->setText(headerText());
    // "FILE — Quorvel", as desktops title a document's window; the page is in the header.
    setWindowTitle(QStringLiteral("%1 \u2014 Quorvel").arg(fileName_));
}

void DocumentViewer::keyPressEvent(QKeyEvent* event)
{
    if (pages_->navigate(*event))
        event->accept();
    else
        QWidget::keyPressEvent(event);
}

} // namespace quorvel
