// The shipped VAT book layouts compiled into the program ("LibroVentas.SPR"
// and "LibroCompras.SPR" with their settings JSON, by file name), and the
// print of a book's rows through one of them to prepared pages.
#pragma once

#include <string>
#include <vector>

#include "core/schema/company_installer.h"

const std::vector<TInstallFile>& ShippedSalesBookLayout();
const std::vector<TInstallFile>& ShippedPurchaseBookLayout();
