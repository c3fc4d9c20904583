#pragma once

// Widget factories of the rules page and its cards. Each makes a widget
// without parent; the layouts that take it reparent it.

#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// A caption, bold (key parameter) or plain (advanced parameter), 17 px high.
QLabel *makeCaption(const QString &text, bool bold, QLabel **out = nullptr);

// The caption above the field, one pixel apart.
QWidget *makeLabeledField(const QString &text, QWidget *field, bool bold, QLabel **out = nullptr);

// A hexadecimal identifier field in the normal ID style.
QLineEdit *makeIdEdit(const QString &placeholder, const QString &toolTip);

// One of the four small header buttons of a card.
QPushButton *makeCardButton(const QString &text, const QString &toolTip, bool danger);

// Applicability verdicts of a mode badge.
enum BadgeVerdict : int {
    BadgeNoEffect = 0,
    BadgeSimplified = 1,
    BadgeWorks = 2,
};

// Paints one applicability badge: solid and bold when it is the device's
// current mode, light otherwise.
void styleModeBadge(QLabel *label, const QString &text, int verdict, bool current,
                    const QString &toolTip);

// Sets the style sheet unless the widget has it already: every new sheet
// re-polishes the widget, which is the costly part of a refresh.
void restyle(QWidget *widget, const QString &styleSheet);

// Style sheets of an identifier field.
extern const char kIdEditStyle[];
extern const char kIdEditErrorStyle[];
