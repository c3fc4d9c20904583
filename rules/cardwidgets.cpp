#include "rules/cardwidgets.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

const char kIdEditStyle[] =
        "QLineEdit{font-family:Consolas,'Courier New',monospace;font-weight:bold;font-size:14px;"
        "color:#00463C;border:1px solid #B9C7D4;border-radius:3px;padding:2px 5px;"
        "background:#FFFFFF;}QLineEdit:focus{border:1px solid #1565C0;background:#F4FAFF;}";

const char kIdEditErrorStyle[] =
        "QLineEdit{font-family:Consolas,'Courier New',monospace;font-weight:bold;font-size:14px;"
        "color:#B71C1C;border:1px solid #E53935;border-radius:3px;padding:2px 5px;"
        "background:#FFF4F4;}";

namespace {

const char kCaptionBold[] = "color:#0B2A47;font-weight:bold;font-size:13px;";
const char kCaptionPlain[] = "color:#51687B;font-size:12px;";

const char kCardButtonDanger[] =
        "QPushButton{border:1px solid #E0B4B4;border-radius:3px;background:#FFFFFF;color:#B02323;"
        "font-size:12px;padding:0 6px;}"
        "QPushButton:hover{background:#FDEEEE;border-color:#E57373;color:#C62828;}";
const char kCardButtonPlain[] =
        "QPushButton{border:1px solid #C2CFDB;border-radius:3px;background:#FFFFFF;color:#2E4457;"
        "font-size:12px;padding:0 6px;}"
        "QPushButton:hover{background:#EAF2FB;border-color:#8FB9E8;color:#0D47A1;}";

const char kBadgeShape[] = "border-radius:9px;padding:1px 8px;font-size:11px;";

const char *badgeColours(int verdict, bool current)
{
    switch (verdict) {
    case BadgeWorks:
        return current ? "background:#2E7D32;color:#FFFFFF;border:1px solid #2E7D32;"
                       : "background:#E8F5E9;color:#2E7D32;border:1px solid #A5D6A7;";
    case BadgeSimplified:
        return current ? "background:#EF6C00;color:#FFFFFF;border:1px solid #EF6C00;"
                       : "background:#FFF3E0;color:#E65100;border:1px solid #FFCC80;";
    default:
        return current ? "background:#C62828;color:#FFFFFF;border:1px solid #C62828;"
                       : "background:#FFEBEE;color:#C62828;border:1px solid #EF9A9A;";
    }
}

} // namespace

QLabel *makeCaption(const QString &text, bool bold, QLabel **out)
{
    auto *label = new QLabel(text);
    label->setStyleSheet(QLatin1String(bold ? kCaptionBold : kCaptionPlain));
    label->setFixedHeight(17);
    if (out)
        *out = label;
    return label;
}

QWidget *makeLabeledField(const QString &text, QWidget *field, bool bold, QLabel **out)
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(1);
    column->addWidget(makeCaption(text, bold, out));
    column->addWidget(field);
    return box;
}

QLineEdit *makeIdEdit(const QString &placeholder, const QString &toolTip)
{
    auto *edit = new QLineEdit;
    edit->setPlaceholderText(placeholder);
    edit->setToolTip(toolTip);
    edit->setMaxLength(10);
    edit->setFixedHeight(27);
    edit->setStyleSheet(QLatin1String(kIdEditStyle));
    return edit;
}

QPushButton *makeCardButton(const QString &text, const QString &toolTip, bool danger)
{
    auto *button = new QPushButton(text);
    button->setToolTip(toolTip);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedHeight(25);
    button->setMinimumWidth(28);
    button->setFocusPolicy(Qt::NoFocus);
    button->setStyleSheet(QLatin1String(danger ? kCardButtonDanger : kCardButtonPlain));
    return button;
}

void styleModeBadge(QLabel *label, const QString &text, int verdict, bool current,
                    const QString &toolTip)
{
    QString style = QLatin1String(badgeColours(verdict, current)) + QLatin1String(kBadgeShape);
    if (current)
        style += QLatin1String("font-weight:bold;");
    restyle(label, style);
    label->setText(current ? text + QStringLiteral("（当前）") : text);
    label->setToolTip(toolTip);
}

void restyle(QWidget *widget, const QString &styleSheet)
{
    if (widget->styleSheet() != styleSheet)
        widget->setStyleSheet(styleSheet);
}
