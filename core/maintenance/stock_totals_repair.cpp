/*
 * Recalculates the stock totals kept for products and keeps the marker file that tells whether
 * this was offered. RepairStockTotals walks the product rows of SFixed, compares each with the
 * sums SumStockRows gives for its code, and rewrites those that differ. The marker functions stand
 * apart: the repair neither reads nor writes the file.
 */
#include "core/maintenance/stock_totals_repair.h"

#include <filesystem>
#include <span>
#include <stdexcept>

#include "core/atomic_file.h"
#include "core/data/data_transaction.h"
#include "core/data/module_support.h"
#include "core/data/sistema_files.h"
#include "core/data/stock_totals.h"
#include "core/data/table_state_guard.h"
#include "core/settings.h"
#include "engine/dataset/nuxtor_table.h"

namespace {

std::string OfferPath(const std::string& data_folder) {
  return (std::filesystem::path(data_folder) / kStockTotalsOfferFile).string();
}

}  // namespace

bool StockTotalsRepairOffered(const std::string& data_folder) {
  std::error_code error;
  // The error_code form does not throw: a folder that cannot be examined counts as not yet
  // offered.
  return std::filesystem::exists(OfferPath(data_folder), error);
}

void RecordStockTotalsRepairOffered(const std::string& data_folder) {
  const std::string path = OfferPath(data_folder);
  const std::string text = "Existencia total igual a la suma de los depósitos\r\n";
  const std::string error =
      WriteFileReplacing(path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  if (!error.empty()) throw std::runtime_error("No se pudo escribir " + path + ": " + error);
}

int RepairStockTotals(TSistemaFiles& sistema) {
  const TKelvoSettings& s = Settings();
  nuxtor::TNUXTORTable stock, fixed;
  sistema.Openfiles(stock, s.PREFIXHISTORICO + "SinvDep" + s.PREFIJOINV + s.EXTDATOS, HistoryFolder(),
                    &sistema.qzDataBaseI, true);
  sistema.Openfiles(fixed, "SFixed" + s.PREFIJOINV + s.EXTDATOS, DataFolder(), &sistema.qzDataBaseI, true);
  int repaired = 0;
  {
    // Commit is reached only after the last row, so an error on any product leaves the block
    // without committing the earlier corrections.
    TDataTransaction transaction(sistema.qzDataBaseI, {&stock, &fixed});
    fixed.SetIndexName("");
    // Only the type is given, which takes in the product rows of all codes.
    fixed.SetRange({nuxtor::Variant("B")}, {nuxtor::Variant("B")});
    for (fixed.First(); !fixed.Eof(); fixed.Next()) {
      const std::string code = fixed.FieldByName("FX_CODIGO")->AsString();
      const Currency total = fixed.FieldByName("FX_EXISTENCIA")->AsCurrency();
      const Currency detail = fixed.FieldByName("FX_EXISTENCIADETALLADA")->AsCurrency();
      const TStockSums sums = SumStockRows(stock, code);
      if (total == sums.Existencia && detail == sums.Detallada) continue;
      fixed.Edit();
      try {
        fixed.FieldByName("FX_EXISTENCIA")->SetAsCurrency(sums.Existencia);
        fixed.FieldByName("FX_EXISTENCIADETALLADA")->SetAsCurrency(sums.Detallada);
        fixed.Post();
      } catch (...) {
        // Post may fail with the row still in edit mode; Cancel is called only in that case.
        if (Editing(fixed)) fixed.Cancel();
        throw;
      }
      ++repaired;
    }
    fixed.CancelRange();
    transaction.Commit();
  }
  fixed.Close();
  stock.Close();
  return repaired;
}

std::string ReparacionExistenciasText(int repaired) {
  return "Existencia total recalculada en " + std::to_string(repaired) +
         (repaired == 1 ? " producto." : " productos.");
}
