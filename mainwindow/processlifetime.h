#pragma once

class QObject;

// Objects that the main window creates without a parent live until the
// process ends. They are deleted when the application object goes away, so
// that nothing is left behind for leak checkers.
void keepUntilExit(QObject *object);
