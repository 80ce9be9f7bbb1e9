/*
 * Turns the label launcher's state into the print engine's options and readies the product table
 * for the print. The launcher's order becomes an index number, which goes into the options and
 * also selects the table's index by name. The guard applies index, range and disk output when
 * constructed and must live until the print has ended.
 */
#include "reports/inventory_labels.h"

#include <cmath>

#include "engine/dataset/nuxtor_table.h"

int LabelIndexOf(int order) {
  switch (order) {
    case 1: return 2;
    case 2: return 3;
    case 3: return 4;
    default: return 1;
  }
}

const char* LabelIndexName(int n_index) {
  switch (n_index) {
    case 2: return "FI_KEYDESCRIPCION";
    case 3: return "FI_KEYCAT_CODIGO";
    case 4: return "FI_KEYREFERENCIA";
    default: return "";
  }
}

bool LabelSerialEnabled(const QString& desde, const QString& hasta) { return !desde.isEmpty() && desde == hasta; }

ProductLabelOptions BuildProductLabelOptions(const TLabelLauncherState& s, InventoryFilterOptions filter) {
  ProductLabelOptions o;
  o.NIndexP = LabelIndexOf(s.Order);
  o.EditDesde = s.Desde;
  o.EditHasta = s.Hasta;
  o.T1 = s.T1;
  o.T2 = s.T2;
  o.T3 = s.T3;
  o.R1 = s.R1;
  o.R2 = s.R2;
  o.R3 = s.R3;
  o.EditOferta = s.Oferta;
  // Rounds to the nearest whole number, halves away from zero: 2.5 gives 3, where a bare cast
  // would give 2.
  o.Cantidad = static_cast<int>(std::lround(s.Cantidad));
  o.EditSeriales = LabelSerialEnabled(s.Desde, s.Hasta) ? s.Serial : QString();
  o.TipoDeItem = s.TipoDeItem;
  o.FiltroCodeUnicoAsociado = s.CodeUnico;
  o.FiltroTallaLoteAsociado = s.LoteAsociado;
  o.EditDocumento = s.Documento;
  o.KeyDocumento = s.KeyDocumento;
  o.Filter = std::move(filter);
  return o;
}

TLabelPrintGuard::TLabelPrintGuard(nuxtor::TNUXTORTable* products, RegLoadFormatos& format, int n_index,
                                   const QString& desde, const QString& hasta, bool to_disk)
    : products_(products), format_(format), disk_(format.DataFile.SalidaADisco) {
  if (to_disk) format_.DataFile.SalidaADisco = true;
  if (products_ == nullptr || !products_->Active()) return;
  index_ = products_->IndexName();
  products_->SetIndexName(LabelIndexName(n_index));
  if (!desde.isEmpty()) {
    // An open end becomes the single byte 0xFF, which is higher than any byte in UTF-8 text.
    const std::string end = hasta.isEmpty() ? std::string(1, '\xFF') : hasta.toStdString();
    products_->SetRange({nuxtor::Variant(desde.toStdString())}, {nuxtor::Variant(end)});
  }
}

TLabelPrintGuard::~TLabelPrintGuard() {
  // Restored before the table is checked, so a null or closed table does not leave the format
  // changed.
  format_.DataFile.SalidaADisco = disk_;
  if (products_ == nullptr || !products_->Active()) return;
  try {
    // The range was set on the label index, so it is dropped before the earlier index returns.
    products_->CancelRange();
    products_->SetIndexName(index_);
  } catch (const std::exception&) {
    // Nothing can be told from here; the table stays as close as it got.
  }
}
