// Product labels from the inventory launcher (mode 9), without the window:
// the snapshot the print engine gets (ProductLabelOptions), the order's
// index, the single-product rule of the serial box, and the guard that puts
// the format entry and the product table back on every way out of a print.
#pragma once

#include <QString>
#include <string>

#include "core/print_formats.h"
#include "printing/labels.h"

namespace nuxtor {
class TNUXTORTable;
}

struct TLabelLauncherState {
  int Order = 0;  // ActiveIndexSort: 0 code, 1 description, 2 category, 3 reference
  QString Desde, Hasta;
  bool T1 = true, T2 = false, T3 = false;  // products (and assembled), services, composites
  bool R1 = false, R2 = false, R3 = true;
  QString Oferta;
  double Cantidad = 1;  // the spin edit; 0 prints each product's stock
  QString Serial;
  int TipoDeItem = 0;
  QString CodeUnico, LoteAsociado;  // the associated code chosen after "<Ninguno>"
  QString Documento;
  int32_t KeyDocumento = 0;
};

// NIndexP of the order: code 1, description 2, category 3, reference 4.
int LabelIndexOf(int order);
// The product table's index for NIndexP.
const char* LabelIndexName(int n_index);
// The serial box is enabled for a single product only.
bool LabelSerialEnabled(const QString& desde, const QString& hasta);

ProductLabelOptions BuildProductLabelOptions(const TLabelLauncherState& state, InventoryFilterOptions filter);

// Sets the product table's index and range for a label print and, for an
// export, the format's disk output; the destructor restores both, also
// when an exception ends the print.
class TLabelPrintGuard {
 public:
  TLabelPrintGuard(nuxtor::TNUXTORTable* products, RegLoadFormatos& format, int n_index, const QString& desde,
                   const QString& hasta, bool to_disk);
  ~TLabelPrintGuard();
  TLabelPrintGuard(const TLabelPrintGuard&) = delete;
  TLabelPrintGuard& operator=(const TLabelPrintGuard&) = delete;

 private:
  nuxtor::TNUXTORTable* products_;
  RegLoadFormatos& format_;
  std::string index_;
  bool disk_;
};
