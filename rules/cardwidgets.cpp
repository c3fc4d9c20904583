/*
 * Makes the small widgets of a rule card: the hexadecimal ID field, the header buttons and the
 * mode badges, plus restyle, which the badges use to skip an unchanged sheet. deferPopupFont
 * installs one shared event filter on a combo box; while the box is hidden the filter drops its
 * font changes, and on the first press, key, focus or child polish it removes itself and sends one
 * font change, after which the box gets its font events as usual.
 */
#include "rules/cardwidgets.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

// Defined outside the anonymous namespace because the header declares it extern for other card
// code.
const char kIdEditStyle[] =
        "QLineEdit{font-family:Consolas,'Courier New',monospace;font-weight:bold;font-size:14px;"
        "color:#00463C;border:1px solid #B9C7D4;border-radius:3px;padding:2px 5px;"
        "background:#FFFFFF;}QLineEdit:focus{border:1px solid #1565C0;background:#F4FAFF;}";

const char kIdEditErrorStyle[] =
        "QLineEdit{font-family:Consolas,'Courier New',monospace;font-weight:bold;font-size:14px;"
        "color:#B71C1C;border:1px solid #E53935;border-radius:3px;padding:2px 5px;"
        "background:#FFF4F4;}";

namespace {

const char kCardButtonDanger[] =
        "QPushButton{border:1px solid #E0B4B4;border-radius:3px;background:#FFFFFF;color:#B02323;"
        "font-size:12px;padding:0 6px;}"
        "QPushButton:hover{background:#FDEEEE;border-color:#E57373;color:#C62828;}";
const char kCardButtonPlain[] =
        "QPushButton{border:1px solid #C2CFDB;border-radius:3px;background:#FFFFFF;color:#2E4457;"
        "font-size:12px;padding:0 6px;}"
        "QPushButton:hover{background:#EAF2FB;border-color:#8FB9E8;color:#0D47A1;}";

const char kBadgeShape[] = "border-radius:9px;padding:1px 8px;font-size:11px;";

// Any verdict other than BadgeWorks and BadgeSimplified, BadgeNoEffect included, gets the red
// colours.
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

// One filter for all combo boxes, without state of its own: a combo box that
// still has it installed may have had a font change held back.
class PopupFontDeferral : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::FontChange: {
            // Only while the combo box is not on screen, as when it is
            // polished before it is first shown; later changes go through.
            auto *widget = qobject_cast<QWidget *>(watched);
            // Swallowing the event keeps the filter installed, so the held-back change is still
            // owed.
            if (widget && !widget->isVisible())
                return true;
            // The first font change on a visible combo box ends the deferral and is delivered as
            // it is.
            watched->removeEventFilter(this);
            return false;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::FocusIn:
        case QEvent::ChildPolished: {
            // Removed before the synthetic change is sent, or this filter would swallow it while
            // the combo box is still hidden.
            watched->removeEventFilter(this);
            QEvent change(QEvent::FontChange);
            QCoreApplication::sendEvent(watched, &change);
            // Returning false lets the press, key, focus or polish event itself carry on as usual.
            return false;
        }
        default:
            return false;
        }
    }
};

QObject *popupFontDeferral()
{
    // The QPointer becomes null if the filter is destroyed, and the next call makes a new one; it
    // is parented to the application object, so one must exist.
    static QPointer<PopupFontDeferral> filter;
    if (!filter)
        filter = new PopupFontDeferral(QCoreApplication::instance());
    return filter;
}

} // namespace

QLineEdit *makeIdEdit(const QString &placeholder, const QString &toolTip, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setPlaceholderText(placeholder);
    edit->setToolTip(toolTip);
    edit->setMaxLength(10);
    edit->setFixedHeight(27);
    edit->setStyleSheet(QLatin1String(kIdEditStyle));
    return edit;
}

QPushButton *makeCardButton(const QString &text, const QString &toolTip, bool danger,
                            QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setToolTip(toolTip);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedHeight(25);
    button->setMinimumWidth(28);
    // NoFocus keeps a click from taking the keyboard focus away from the field being edited.
    button->setFocusPolicy(Qt::NoFocus);
    button->setStyleSheet(QLatin1String(danger ? kCardButtonDanger : kCardButtonPlain));
    return button;
}

void styleModeBadge(QLabel *label, const QString &text, int verdict, bool current,
                    const QString &toolTip)
{
    // Colours first, then the shared shape; the current badge adds bold on top.
    QString style = QLatin1String(badgeColours(verdict, current)) + QLatin1String(kBadgeShape);
    if (current)
        style += QLatin1String("font-weight:bold;");
    restyle(label, style);
    // The current badge also gets the fixed suffix appended to its text.
    label->setText(current ? text + QStringLiteral("（当前）") : text);
    label->setToolTip(toolTip);
}

void deferPopupFont(QComboBox *combo)
{
    // Every combo box shares the one filter, which removes itself from each box once that box's
    // font change is delivered.
    combo->installEventFilter(popupFontDeferral());
}

void restyle(QWidget *widget, const QString &styleSheet)
{
    // Comparing the strings first skips the re-polish when the sheet is already set, as on a
    // refresh that changes nothing.
    if (widget->styleSheet() != styleSheet)
        widget->setStyleSheet(styleSheet);
}
