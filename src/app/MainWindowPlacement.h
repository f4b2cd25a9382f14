#pragma once

#include "Settings.h"

#include <QList>

namespace kavrel {

class MainWindow;

// Where the main window was left: its size, place, state and splitters, read at load and
// kept on the screen, and written back at exit.
void restorePlacement(MainWindow &window, Settings &settings);
// The settings that keep the window's placement now, for the one rewrite at exit.
QList<Settings::Entry> placementEntries(MainWindow &window);

} // namespace kavrel
