#pragma once

// Kept only until settings.cpp and devicemode.cpp include the log writer from
// common/ themselves; nothing else may include it.
#include "common/logwriter.h"
