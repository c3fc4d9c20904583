#pragma once

#include <QComboBox>
#include <QSpinBox>

class QWheelEvent;

// Hands a wheel turn over `widget` to the nearest enclosing scroll area, which
// scrolls vertically by three single steps a notch. Nothing scrolls when there
// is no scroll area above the widget.
void wheelToScrollArea(QWidget *widget, QWheelEvent *event);

// Spin and combo boxes that never change their value on a wheel turn, so that
// scrolling a page of inputs cannot edit them by accident. They add no signals
// and have no meta-object of their own: style sheets see a QSpinBox/QComboBox.
class WheelGuardSpin : public QSpinBox
{
public:
    explicit WheelGuardSpin(QWidget *parent = nullptr)
        : QSpinBox(parent)
    {}
    ~WheelGuardSpin() override;

protected:
    void wheelEvent(QWheelEvent *event) override;
};

class WheelGuardCombo : public QComboBox
{
public:
    explicit WheelGuardCombo(QWidget *parent = nullptr)
        : QComboBox(parent)
    {}
    ~WheelGuardCombo() override;

protected:
    void wheelEvent(QWheelEvent *event) override;
};

// A right-aligned spin of range 0..maximum, fixed width and 27 px high.
WheelGuardSpin *makeGuardSpin(int maximum, const QString &toolTip, int width);
