#include "common/pagewidgets.h"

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
    label->setFixedHeight(17);
    if (out)
        *out = label;
    return label;
}

QWidget *makeLabeledField(const QString &text, QWidget *field, bool bold, QLabel **out)
{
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
    box->layout()->addWidget(field);
}

void appendTimedLine(QPlainTextEdit *pane, const QString &text)
{
    pane->appendPlainText(QStringLiteral("[%1] %2").arg(
            QTime::currentTime().toString(QStringLiteral("hh:mm:ss")), text));
}
