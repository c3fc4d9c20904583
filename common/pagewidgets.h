#pragma once

// Widget factories that the rules and parameters pages share. Each makes a
// widget without parent, which the layout that takes it reparents, unless it
// is given its parent (the rule card builds every widget in its final parent).

#include <QString>

class QLabel;
class QPlainTextEdit;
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

// Appends "[hh:mm:ss] text" to a page's log pane, with the current local time.
void appendTimedLine(QPlainTextEdit *pane, const QString &text);
