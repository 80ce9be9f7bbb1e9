// The display-free rules of the department screen: the structural settings a
// department gives its products (kind, inventory handling, warehouses,
// serials, expiry) and when they may change, whether it may have a matrix,
// the sum of its products' statistics, its printer choice and whether
// products use it.
//
// Invariants:
//  1. The structure is checked on the controls' values, in the rules' order;
//     only the warehouses switch is ever changed silently.
//  2. Once products use the department, its four structural values are the
//     ones remembered when the edit began: a save never changes them under
//     products another station added meanwhile.
//  3. The statistics sum is exact (fixed-point with four decimals) and is a
//     display figure only: nothing here writes a row.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/money.h"
#include "core/statistics_record.h"

namespace nuxtor {
class TNUXTORTable;
}

// The item index a department's list or check control shows; nullopt when
// the layout has no such control (or one of another kind), which never
// triggers a rule.
struct TDepartmentStructure {
  std::optional<int> Clasificacion;     // 0 product, 1 service, 2 composite, 3 assembly
  std::optional<int> ManejoInventario;  // 0 average cost, 1 batches, 2 matrix
  std::optional<bool> Depositos;
  std::optional<bool> Seriales;
  std::optional<bool> Vencimiento;
};

// Rules 1 and 2 before a save: 0 when the save may go on (warehouses are
// switched off on a composite or service department), else the system
// message that refuses it: 6 (composites and services by average cost),
// 7 (no serials for them), 8 (expiry only with batches).
int CheckDepartmentStructure(TDepartmentStructure& structure);

// Rule 3 once products use the department: the four structural values
// (kind, handling, warehouses, serials) that differ from `remembered` are
// put back. True when any was, so message 26 is due.
bool RestoreDepartmentStructure(TDepartmentStructure& current, const TDepartmentStructure& remembered);

// Whether the department's kind allows a matrix: only kinds 0 and 3 (no
// kind control allows it).
bool DepartmentAllowsMatrices(std::optional<int> clasificacion);

// An item of the layout's list named "TIPO_DE_COSTO" as shown: one that
// says "MATRIZ" (in any case) becomes the matrices name.
std::string ReviewMatrixItem(const std::string& item, const std::string& list_name, const std::string& name_matrices);

// The number of products of the department (Sinventario ranged on
// FI_KEYCAT_CODIGO); the table is left as found. Raises when it cannot
// count (the caller refuses the delete or locks the structure).
int DepartmentProductCount(nuxtor::TNUXTORTable& products, const std::string& department);

// The products' statistics of a department added up: columns 0-12 of every
// year and row (the department's thirteen titles), exactly; columns 13-20
// stay 0.
class TDepartmentStatistics {
 public:
  static constexpr int kSummedColumns = 13;

  TDepartmentStatistics();
  void Clear();
  // Adds one product's record. Raises std::runtime_error naming the product
  // for a figure that is not a finite number or does not fit.
  void Add(const std::string& product, const TStatisticsRecord& record);
  // The same from a stored FX_ESTADISTICA (a short one reads as zeros past
  // its end).
  void Add(const std::string& product, std::string_view blob);
  TStatisticsRecord Result() const;

 private:
  std::vector<Currency> sums_;  // year, row, column 0-12
};

// The statistics of the department's products summed: Sinventario ranged
// on FI_KEYCAT_CODIGO (left as found, an exception included), each
// product's SFixed row ("B", code) read from `fixed` (a product without one
// adds nothing). `begin` gets the number of products first; `step` runs
// after each product and may raise to stop the sum.
TStatisticsRecord SumDepartmentStatistics(nuxtor::TNUXTORTable& products, nuxtor::TNUXTORTable& fixed,
                                          const std::string& department, const std::function<void(int)>& begin,
                                          const std::function<void()>& step);

// The printer combo: "<Ninguna>" and then the station's printers.
inline constexpr const char* kNingunaImpresora = "<Ninguna>";
std::vector<std::string> DepartmentPrinterItems(const std::vector<std::string>& printers);
// The item shown for the stored name: its position, 0 when not listed.
int DepartmentPrinterIndex(const std::vector<std::string>& items, const std::string& stored);
// The name a save stores: the chosen item's text, but the stored name when
// the combo still shows what the record showed (a printer not installed on
// this station is never replaced by "<Ninguna>").
std::string DepartmentPrinterToStore(const std::vector<std::string>& items, int chosen, int shown,
                                     const std::string& stored);
