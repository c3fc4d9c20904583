#pragma once
// The save flow shared by both traffic tables: file dialog, save, and the
// success or failure box.

#include <QString>

#include <functional>

class QWidget;

// Asks for a "Text Files (*.txt)" path; a cancelled dialog does nothing.
void saveTableWithDialog(QWidget *parent, const std::function<bool(const QString &path)> &save);
