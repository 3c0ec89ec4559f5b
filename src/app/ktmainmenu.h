#pragma once

class KTCommandRouter;
class QMainWindow;

namespace ktapp {

// Builds the main window's menu bar. Every item sends its command along the router's chain and
// is validated by it when its menu opens.
void installMainMenu(QMainWindow &window, KTCommandRouter &router);

}  // namespace ktapp
