#pragma once

#include <QString>

// The one style sheet of the whole program, set on the application object
// before the main window exists. The window's rule selects it by the object
// name "Widget".
QString appStyleSheet();
