/*
 * Redirects wheel turns on the guarded spin and combo boxes to the nearest enclosing scroll area,
 * so the page scrolls while the input keeps its value. makeGuardSpin builds the fixed-size spin
 * used on the input pages.
 */
#include "common/wheelguard.h"

#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

namespace {

constexpr int kFallbackStep = 20;
constexpr int kCardHeight = 27;

} // namespace

void wheelToScrollArea(QWidget *widget, QWheelEvent *event)
{
    if (!widget || !event)
        return;
    QAbstractScrollArea *area = nullptr;
    // Walks up the parent chain and stops at the first scroll area found.
    for (QObject *p = widget->parent(); p && !area; p = p->parent())
        area = qobject_cast<QAbstractScrollArea *>(p);
    if (!area)
        return;
    const int delta = event->angleDelta().y();
    if (delta == 0)
        return;
    QScrollBar *bar = area->verticalScrollBar();
    // A scroll bar with a zero single step would never move, so 20 pixels a step is used instead.
    const int step = bar->singleStep() > 0 ? bar->singleStep() : kFallbackStep;
    // One 120 notch moves three single steps; positive (away from the user) scrolls up.
    bar->setValue(bar->value() + (delta * step) / -40);
}

WheelGuardSpin::~WheelGuardSpin() = default;

void WheelGuardSpin::wheelEvent(QWheelEvent *event)
{
    wheelToScrollArea(this, event);
    // Accepting stops the event from reaching the parent as well, which would otherwise scroll the
    // area a second time.
    event->accept();
}

WheelGuardCombo::~WheelGuardCombo() = default;

void WheelGuardCombo::wheelEvent(QWheelEvent *event)
{
    wheelToScrollArea(this, event);
    event->accept();
}

WheelGuardSpin *makeGuardSpin(int maximum, const QString &toolTip, int width)
{
    auto *spin = new WheelGuardSpin;
    spin->setRange(0, maximum);
    spin->setToolTip(toolTip);
    // The spin's height matches the other inputs in a card row.
    spin->setFixedSize(width, kCardHeight);
    spin->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return spin;
}
