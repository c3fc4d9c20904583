/*
 * These functions find the LIN page's row widgets by object name, which is the base name plus the
 * row's suffix: row 0 uses the bare name and row 2 uses "name_3". linRowWidgets fetches a row's
 * six widgets through qobject_cast, so a widget of another type stays null just like a missing
 * one.
 */
#include "console/linrows.h"

#include "mainwindow/widget.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace {
// Indexed by row, so the table must keep kLinRows entries in row order.
const char *const kRowSuffixes[kLinRows] = {"", "_2", "_3", "_4", "_5"};
} // namespace

QWidget *linRowWidget(const QObject *window, const char *name, int row)
{
    // A null window or a row outside 0 to 4 gives null instead of reading past the suffix table.
    if (!window || row < 0 || row >= kLinRows)
        return nullptr;
    return window->findChild<QWidget *>(QLatin1String(name) + QLatin1String(kRowSuffixes[row]));
}

LinRowWidgets linRowWidgets(const QObject *window, int row)
{
    LinRowWidgets r;
    r.mode = qobject_cast<QComboBox *>(linRowWidget(window, "cb_LinMode", row));
    r.id = qobject_cast<QComboBox *>(linRowWidget(window, "cb_LinId", row));
    r.checksumType = qobject_cast<QComboBox *>(linRowWidget(window, "cb_LinCrc", row));
    r.data = qobject_cast<QLineEdit *>(linRowWidget(window, "le_LinData", row));
    r.crcField = qobject_cast<QLineEdit *>(linRowWidget(window, "le_LinCrc", row));
    r.send = qobject_cast<QPushButton *>(linRowWidget(window, "pb_LinSend", row));
    return r;
}

QWidget *Widget::findRowWidget(const char *name, int row) const
{
    return linRowWidget(this, name, row);
}
