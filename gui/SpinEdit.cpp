#include "gui/SpinEdit.h"

#include <QLineEdit>
#include <QLocale>
#include <algorithm>

namespace quorvel {

int readSpinText(const QString& text, int minimum)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    return ok ? value : minimum;
}

SpinEdit::SpinEdit(int minimum, int maximum, int value, QWidget* parent)
    : QAbstractSpinBox(parent)
    , minimum_(minimum)
    , maximum_(maximum)
{
    setValue(value);
}

int SpinEdit::value() const
{
    return readSpinText(text(), minimum_);
}

void SpinEdit::setValue(int value)
{
    lineEdit()->setText(QString::number(std::clamp(value, minimum_, maximum_)));
}

void SpinEdit::setMaxLength(int length)
{
    lineEdit()->setMaxLength(length);
}

void SpinEdit::stepBy(int steps)
{
    setValue(value() + steps);
}

QValidator::State SpinEdit::validate(QString& input, int&) const
{
    const QChar separator = locale().decimalPoint().at(0);
    for (const QChar c : input) {
        if (!c.isDigit() && c != QLatin1Char('+') && c != QLatin1Char('-') && c != separator)
            return QValidator::Invalid;
    }
    return QValidator::Acceptable;
}

QAbstractSpinBox::StepEnabled SpinEdit::stepEnabled() const
{
    return StepUpEnabled | StepDownEnabled;
}

void SpinEdit::focusOutEvent(QFocusEvent* event)
{
    setValue(value());
    QAbstractSpinBox::focusOutEvent(event);
}

} // namespace quorvel
