/*
 * Asks for a save path, hands it to the caller's save function and shows a success or failure box
 * with the result. The function alone decides what is written, and an empty path, as from a
 * cancelled dialog, ends without calling it.
 */
#include "console/tablesavedialog.h"

#include <QFileDialog>
#include <QMessageBox>

void saveTableWithDialog(QWidget *parent, const std::function<bool(const QString &path)> &save)
{
    const QString path = QFileDialog::getSaveFileName(parent, QStringLiteral("保存数据"), QString(),
                                                      QStringLiteral("Text Files (*.txt)"));
    if (path.isEmpty())
        return;
    if (save(path))
        QMessageBox::information(parent, QStringLiteral("成功"), QStringLiteral("保存成功"),
                                 QMessageBox::Ok);
    else
        QMessageBox::warning(parent, QStringLiteral("失败"), QStringLiteral("保存失败"),
                             QMessageBox::Ok);
}
