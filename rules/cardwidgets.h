#pragma once

// Widget factories of the rule cards (the captioned fields are in
// common/pagewidgets.h). Each makes a widget without parent, which the layout
// that takes it reparents, unless it is given its parent: a card is built
// top-down, every widget in its final parent before it gets its style sheet,
// because moving a widget that has a style sheet of its own polishes it and
// its subtree once more on the spot.

#include <QString>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// A hexadecimal identifier field in the normal ID style.
QLineEdit *makeIdEdit(const QString &placeholder, const QString &toolTip,
                      QWidget *parent = nullptr);

// One of the four small header buttons of a card.
QPushButton *makeCardButton(const QString &text, const QString &toolTip, bool danger,
                            QWidget *parent = nullptr);

// A combo box whose style sheet sets a font builds its hidden popup list as
// soon as it is polished, only to hand the font on to it: several times the
// cost of the combo box itself. This holds back the font changes a combo box
// gets before it is first shown until the user first reaches for it (a
// press, a key, the focus, its popup being polished) and delivers one then,
// so that the popup ends up as it would have been.
void deferPopupFont(QComboBox *combo);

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
