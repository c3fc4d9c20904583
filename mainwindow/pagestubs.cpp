#include "mainwindow/widget.h"

// Slots of the firmware upgrade and the parameters page, whose pages are not
// built yet: each does nothing until its page takes it over.

void Widget::on_pb_OpenFirmware_clicked() {}

void Widget::on_pb_StartUpdate_clicked() {}

void Widget::onParaRead() {}

void Widget::onParaWrite() {}
