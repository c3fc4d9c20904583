#include "mainwindow/widget.h"

// Slots of the firmware upgrade and the parameters page, whose pages are not
// built yet: each does nothing until its page takes it over.

void Widget::onParaRead() {}

void Widget::onParaWrite() {}
