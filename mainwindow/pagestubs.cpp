#include "mainwindow/widget.h"

// Slots of the firmware upgrade, whose page is not built yet: each does
// nothing until its page takes it over.

void Widget::on_pb_OpenFirmware_clicked() {}

void Widget::on_pb_StartUpdate_clicked() {}
