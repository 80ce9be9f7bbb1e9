// The templates window as the sales window reaches it. The window lives in
// a library above the sales documents, so it installs its maker here at
// start-up; until it does, the sales window says the option is not
// available.
#pragma once

#include <functional>
#include <memory>

#include "documents/sales/sales_template_loader.h"

class QWidget;
class TKelvoDataModules;

using TPlantillaVentasMaker = std::function<std::unique_ptr<IPlantillaVentasForm>(TKelvoDataModules&, QWidget*)>;

// Installs (or, with an empty maker, removes) the templates window's maker.
void SetPlantillaVentasMaker(TPlantillaVentasMaker maker);
// A new templates window owned by the caller; null while none is installed.
std::unique_ptr<IPlantillaVentasForm> CrearPlantillaVentas(TKelvoDataModules& modules, QWidget* owner);
