// The font dialog of the text pages. Qt's own font dialog offers neither a
// colour nor a script (character set), both of which text pages use.
#pragma once

#include "core/FontSpec.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QFontComboBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace quorvel {

class FontDialog : public QDialog {
    Q_OBJECT
public:
    explicit FontDialog(const FontSpec& initial, QWidget* parent = nullptr);
    FontSpec font() const;

private:
    void chooseColor();
    void updateSample();

    int initialSize_;
    int shownSize_; // initialSize_ in points, within the box's range
    ColorRef color_;
    QFontComboBox* face_;
    QComboBox* style_;
    QSpinBox* size_;
    QCheckBox* underline_;
    QCheckBox* strikeOut_;
    QPushButton* colorButton_;
    QComboBox* script_;
    QLabel* sample_;
};

} // namespace quorvel
