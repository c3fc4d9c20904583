#include "app/stylesheet.h"
#include "mainwindow/widget.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char *argv[])
{
    // Resources compiled into the static core library are registered by hand.
    Q_INIT_RESOURCE(resources);

    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    QApplication app(argc, argv);
    app.setStyleSheet(appStyleSheet());

    Widget w;
    w.setWindowIcon(QIcon(QStringLiteral(":/pic/pic/icon4.png")));
    w.show();
    return app.exec();
}
