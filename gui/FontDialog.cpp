#include "gui/FontDialog.h"

#include "core/Colors.h"
#include "gui/Dialogs.h"
#include "pages/Charsets.h"
#include "pages/TextFont.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

namespace quorvel {

namespace {

enum StyleIndex { kRegular, kItalic, kBold, kBoldItalic };

int styleIndexOf(int style)
{
    const bool bold = style & kFontBold;
    const bool italic = style & kFontItalic;
    return bold ? (italic ? kBoldItalic : kBold) : (italic ? kItalic : kRegular);
}

void paintColorButton(QPushButton* button, ColorRef color)
{
    QPixmap swatch(32, 14);
    swatch.fill(colorFromRef(color));
    button->setIcon(QIcon(swatch));
    button->setIconSize(swatch.size());
}

} // namespace

FontDialog::FontDialog(const FontSpec& initial, QWidget* parent)
    : QDialog(parent)
    , initialSize_(initial.pointSize)
    , shownSize_(std::clamp(pixelsToPoints(fontPixelSize(initial.pointSize)), 1, 400))
    , color_(initial.color)
    , face_(new QFontComboBox(this))
    , style_(new QComboBox(this))
    , size_(new QSpinBox(this))
    , underline_(new QCheckBox(QStringLiteral("&Underline"), this))
    , strikeOut_(new QCheckBox(QStringLiteral("Stri&ke-out"), this))
    , colorButton_(new QPushButton(QStringLiteral("C&olour..."), this))
    , script_(new QComboBox(this))
    , sample_(new QLabel(QStringLiteral("AaBbYyZz §"), this))
{
    setObjectName(QStringLiteral("FontDialog"));
    setWindowTitle(QStringLiteral("Font"));
    face_->setObjectName(QStringLiteral("Face"));
    face_->setEditable(true);
    face_->setCurrentText(initial.name);
    style_->setObjectName(QStringLiteral("Style"));
    style_->addItems(
        { QStringLiteral("Regular"), QStringLiteral("Italic"), QStringLiteral("Bold"), QStringLiteral("Bold Italic") });
    style_->setCurrentIndex(styleIndexOf(initial.style));
    size_->setObjectName(QStringLiteral("Size"));
    size_->setRange(1, 400);
    size_->setValue(shownSize_);
    underline_->setChecked(initial.style & kFontUnderline);
    strikeOut_->setChecked(initial.style & kFontStrikeOut);
    script_->setObjectName(QStringLiteral("Script"));
    for (const Charset& charset : charsets())
        script_->addItem(QString::fromLatin1(charset.label), charset.number);
    const int scriptIndex = script_->findData(initial.charset);
    if (scriptIndex < 0)
        script_->addItem(QStringLiteral("Character set %1").arg(initial.charset), initial.charset);
    script_->setCurrentIndex(scriptIndex < 0 ? script_->count() - 1 : scriptIndex);
    paintColorButton(colorButton_, color_);
    sample_->setMinimumHeight(60);
    sample_->setAlignment(Qt::AlignCenter);
    sample_->setFrameShape(QFrame::StyledPanel);
    sample_->setAutoFillBackground(true);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&Font:"), face_);
    form->addRow(QStringLiteral("Font st&yle:"), style_);
    form->addRow(QStringLiteral("&Size:"), size_);
    auto* effects = new QHBoxLayout;
    effects->addWidget(underline_);
    effects->addWidget(strikeOut_);
    effects->addWidget(colorButton_);
    form->addRow(QStringLiteral("Effects:"), effects);
    form->addRow(QStringLiteral("Sc&ript:"), script_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(sample_);
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(colorButton_, &QPushButton::clicked, this, &FontDialog::chooseColor);
    connect(face_, &QFontComboBox::currentTextChanged, this, &FontDialog::updateSample);
    connect(style_, &QComboBox::currentIndexChanged, this, &FontDialog::updateSample);
    connect(size_, &QSpinBox::valueChanged, this, &FontDialog::updateSample);
    connect(underline_, &QCheckBox::toggled, this, &FontDialog::updateSample);
    connect(strikeOut_, &QCheckBox::toggled, this, &FontDialog::updateSample);
    updateSample();
}

FontSpec FontDialog::font() const
{
    FontSpec chosen;
    chosen.name = face_->currentText().left(31);
    // A size the box cannot show (a pixel height, or beyond its range) stays
    // as it was unless the user picks another.
    chosen.pointSize = size_->value() == shownSize_ ? initialSize_ : size_->value();
    const int index = style_->currentIndex();
    chosen.style = (index == kBold || index == kBoldItalic ? kFontBold : 0)
        | (index == kItalic || index == kBoldItalic ? kFontItalic : 0) | (underline_->isChecked() ? kFontUnderline : 0)
        | (strikeOut_->isChecked() ? kFontStrikeOut : 0);
    chosen.color = color_;
    chosen.charset = script_->currentData().toInt();
    return chosen;
}

void FontDialog::chooseColor()
{
    const std::optional<ColorRef> color = dialogs::chooseColor(this, color_);
    if (!color)
        return;
    color_ = *color;
    paintColorButton(colorButton_, color_);
    updateSample();
}

void FontDialog::updateSample()
{
    const FontSpec chosen = font();
    sample_->setFont(textFont(chosen));
    QPalette palette = sample_->palette();
    palette.setColor(QPalette::WindowText, colorFromRef(chosen.color));
    palette.setColor(QPalette::Window, Qt::white);
    sample_->setPalette(palette);
}

} // namespace quorvel
