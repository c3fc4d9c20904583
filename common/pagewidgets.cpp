/*
 * Builds the captions, labeled field boxes, cards and zones that the pages share, applying the
 * shared style sheets and object names so that their selectors match. makeFieldBox and
 * addLabeledField split makeLabeledField in two, so a field can be created with the box as its
 * parent before it joins the box's column.
 */
#include "common/pagewidgets.h"

#include "common/pagestyles.h"

#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTime>
#include <QVBoxLayout>

namespace {

const char kCaptionBold[] = "color:#0B2A47;font-weight:bold;font-size:13px;";
const char kCaptionPlain[] = "color:#51687B;font-size:12px;";

} // namespace

QLabel *makeCaption(const QString &text, bool bold, QLabel **out, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setStyleSheet(QLatin1String(bold ? kCaptionBold : kCaptionPlain));
    // A fixed height keeps bold and plain captions aligned when they sit side by side.
    label->setFixedHeight(17);
    if (out)
        *out = label;
    return label;
}

QWidget *makeLabeledField(const QString &text, QWidget *field, bool bold, QLabel **out)
{
    // Made without parent; the layout that later takes the box reparents it.
    QWidget *box = makeFieldBox(text, bold, out, nullptr);
    addLabeledField(box, field);
    return box;
}

QWidget *makeFieldBox(const QString &text, bool bold, QLabel **out, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(1);
    column->addWidget(makeCaption(text, bold, out, box));
    return box;
}

void addLabeledField(QWidget *box, QWidget *field)
{
    // The box's layout is the column that makeFieldBox created, so the field lands below the
    // caption.
    box->layout()->addWidget(field);
}

QVBoxLayout *makeCard(QWidget *parent, QFrame **card)
{
    auto *frame = new QFrame(parent);
    // The name must match the "#ruleCard" selector in kCardStyle, or the card shows no border or
    // background.
    frame->setObjectName(QLatin1String(kSharedCardObjectName));
    frame->setStyleSheet(QLatin1String(kCardStyle));
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(9, 7, 9, 8);
    column->setSpacing(6);
    *card = frame;
    return column;
}

QFrame *makeZone(QWidget *parent, QLayout *layout)
{
    auto *zone = new QFrame(parent);
    zone->setObjectName(QLatin1String(kZoneObjectName));
    zone->setStyleSheet(QLatin1String(kZoneStyle));
    // The zone's margins are set here while its spacing is left to the caller; setLayout hands
    // ownership of the layout to the zone.
    layout->setContentsMargins(8, 5, 8, 6);
    zone->setLayout(layout);
    return zone;
}

void appendTimedLine(QPlainTextEdit *pane, const QString &text)
{
    // Uses the wall clock at the moment of appending, not the time of the event being logged.
    pane->appendPlainText(QStringLiteral("[%1] %2").arg(
            QTime::currentTime().toString(QStringLiteral("hh:mm:ss")), text));
}
