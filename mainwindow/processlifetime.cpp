/*
 * Deletes the parentless objects handed to keepUntilExit when the application object is destroyed,
 * newest first.
 */
#include "mainwindow/processlifetime.h"

#include <QCoreApplication>
#include <QList>
#include <QObject>
#include <QPointer>

namespace {

bool registered = false;

QList<QPointer<QObject>> &keptObjects()
{
    static QList<QPointer<QObject>> objects;
    return objects;
}

void deleteKeptObjects()
{
    registered = false;
    QList<QPointer<QObject>> objects;
    // Swapping empties the shared list before any destructor runs. A QPointer whose object was
    // already deleted elsewhere yields null, and deleting null does nothing.
    objects.swap(keptObjects());
    // Newest first: later objects may refer to earlier ones.
    for (int i = objects.size() - 1; i >= 0; --i)
        delete objects.at(i).data();
}

} // namespace

void keepUntilExit(QObject *object)
{
    if (!object)
        return;
    if (!registered) {
        qAddPostRoutine(deleteKeptObjects);
        registered = true;
    }
    keptObjects().append(object);
}
