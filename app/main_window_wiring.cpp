#include "app/main_window_wiring.h"

MainWindowWiring::MainWindowWiring(CTVRPerimoDlg& window) : commands_(window) {
  if (CTVRUpdater* updater = CTVRUpdater::Instance()) {
    updates_ = std::make_unique<UpdaterService>(*updater);
    window.SetUpdateService(updates_.get());
  }
  window.Header().SetCommands(&commands_);
}
