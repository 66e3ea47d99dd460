// A number field with up and down buttons that reads its text as a whole
// number (text that is no number reads as the lower end) and clamps to its
// range when it loses the focus or is set by the program. QSpinBox instead
// refuses out-of-range typing and restores the old value.
#pragma once

#include "core/BuildDefaults.h"

#include <QAbstractSpinBox>

namespace quorvel {

class SpinEdit : public QAbstractSpinBox {
    Q_OBJECT
public:
    SpinEdit(int minimum, int maximum, int value, QWidget* parent = nullptr);
    SpinEdit(ValueRange range, int value, QWidget* parent = nullptr)
        : SpinEdit(range.lowest, range.highest, value, parent)
    {
    }

    int value() const;
    void setValue(int value);
    int minimum() const { return minimum_; }
    int maximum() const { return maximum_; }
    void setMaxLength(int length);
    using QAbstractSpinBox::lineEdit;

    void stepBy(int steps) override;
    QValidator::State validate(QString& input, int& pos) const override;

protected:
    StepEnabled stepEnabled() const override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    int minimum_;
    int maximum_;
};

// The spin edit's reading of a text: a whole number, else `minimum`.
int readSpinText(const QString& text, int minimum);

} // namespace quorvel
