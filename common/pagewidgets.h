#pragma once

// Widget factories that the rules and parameters pages share. Each makes a
// widget without parent, which the layout that takes it reparents, unless it
// is given its parent (the rule card builds every widget in its final parent).

#include <QString>

class QFrame;
class QLabel;
class QLayout;
class QPlainTextEdit;
class QVBoxLayout;
class QWidget;

// A caption, bold (key parameter) or plain (advanced parameter), 17 px high.
QLabel *makeCaption(const QString &text, bool bold, QLabel **out = nullptr,
                    QWidget *parent = nullptr);

// The caption above the field, one pixel apart.
QWidget *makeLabeledField(const QString &text, QWidget *field, bool bold, QLabel **out = nullptr);

// The box of makeLabeledField with its caption only; the field, made with
// the box as its parent, follows with addLabeledField.
QWidget *makeFieldBox(const QString &text, bool bold, QLabel **out, QWidget *parent);
void addLabeledField(QWidget *box, QWidget *field);

// A white card in `parent` with the look the pages share, handed out through
// `card`; the column returned takes the card's content at the card's margins
// and spacing.
QVBoxLayout *makeCard(QWidget *parent, QFrame **card);

// The shaded zone inside a card, in `parent`; `layout`, made without parent,
// is set on it at the zone's margins (its spacing is the caller's).
QFrame *makeZone(QWidget *parent, QLayout *layout);

// Appends "[hh:mm:ss] text" to a page's log pane, with the current local time.
void appendTimedLine(QPlainTextEdit *pane, const QString &text);
