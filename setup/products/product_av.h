// The antivirus member of the suite: its own setup program ("setup.exe" in
// the source's "av" folder) installs it silently into the folder the suite
// chooses, its uninstaller ("unnim32.exe" in the Windows folder) removes
// it. Its row holds all of that; what differs is its closing sequence:
// before either program runs, the programs of the installed edition and of
// earlier antivirus editions are closed. After an install its update
// program and, for a lone product, its first scan run.
#pragma once

#include "setup/products/product_handler.h"

namespace olvex::setup {

// The installed antivirus edition's id ("ProductId" of its key), 0 when
// missing: it tells which earlier programs may run.
uint32_t GetAntivirusProductId();

class ProductAV : public ProductHandler {
  public:
    ProductAV();

    // Closes the programs of the installed antivirus edition and of the
    // earlier editions its id names: 0, or 9023 when one still runs.
    uint32_t CloseRunningPrograms() override;

  protected:
    void AfterInstall() override;
};

}  // namespace olvex::setup
