// Repair of the products' total stock left wrong by earlier versions, which
// moved a product's warehouse rows (SinvDep) on purchases, charges and most
// other postings but not its total (SFixed "B": FX_EXISTENCIA,
// FX_EXISTENCIADETALLADA). The file maintenance's running-totals rebuild
// ("Chequeo de Sistema") repairs them with the rest; the login offers this
// repair once per company to a user with the maintenance right, beside the
// structure check, and records in the data folder that it was offered
// (kStockTotalsOfferFile), whatever the answer. A company installed by this
// version records it at once: it has nothing to repair.
//
// No Qt.
#pragma once

#include <string>

class TSistemaFiles;

inline constexpr const char* kStockTotalsOfferFile = "Existencias.ver";

inline constexpr const char* kOfrecerReparacionExistenciasText =
    "Las versiones anteriores del programa podían dejar la existencia total de un producto distinta de la suma "
    "de sus depósitos. ¿Desea recalcular ahora la existencia total de todos los productos?";

// Whether the repair was offered in `data_folder` (a file-system path).
bool StockTotalsRepairOffered(const std::string& data_folder);
// Records that it was; raises std::runtime_error with the user's message
// when the file cannot be written.
void RecordStockTotalsRepairOffered(const std::string& data_folder);

// Sets every product's total stock to the sums of its warehouse rows, in
// one transaction of the data database; returns the products corrected.
int RepairStockTotals(TSistemaFiles& sistema);

// "Existencia total recalculada en N productos." (or "... en 1 producto.").
std::string ReparacionExistenciasText(int repaired);
