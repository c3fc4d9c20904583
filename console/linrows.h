#pragma once

// The LIN page's five command rows. The form names a row's widgets after the
// first row's ("cb_LinMode", "le_LinData", ...) plus a suffix ("_2" to "_5").

class QComboBox;
class QLineEdit;
class QObject;
class QPushButton;
class QWidget;

constexpr int kLinRows = 5;

struct LinRowWidgets
{
    QComboBox *mode = nullptr;
    QComboBox *id = nullptr;
    QComboBox *checksumType = nullptr; // classic or enhanced
    QLineEdit *data = nullptr;
    QLineEdit *crcField = nullptr; // the row's computed checksum, "--" where none
    QPushButton *send = nullptr;
};

// The widget `name` of row `row` (0 to 4) under `window`; null when there is none.
QWidget *linRowWidget(const QObject *window, const char *name, int row);

// All widgets of one row; those the form lacks stay null.
LinRowWidgets linRowWidgets(const QObject *window, int row);
