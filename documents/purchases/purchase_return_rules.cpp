#include "documents/purchases/purchase_return_rules.h"

#include <QString>

#include "core/data/table_state_guard.h"
#include "core/pascal_format.h"
#include "documents/sales/devolucion_rules.h"
#include "engine/dataset/nuxtor_table.h"

std::string ContadorDevolucionCompra(bool igualar_correlativo) {
  return igualar_correlativo ? "NO_NOTASDEBITOPROV" : "NO_DEVOLUCIONCOMPRA";
}

std::optional<TDateTime> VerificarDocumentos(nuxtor::TNUXTORTable& headers, const std::string& origin,
                                             const std::string& supplier) {
  if (origin.empty()) return std::nullopt;
  TTableStateGuard guard(headers);
  headers.SetIndexName("FTI_KEYORIGEN");
  const std::vector<nuxtor::Variant> key{nuxtor::Variant(int32_t{7}), nuxtor::Variant(int32_t{1}),
                                         nuxtor::Variant(origin)};
  headers.SetRange(key, key);
  std::optional<TDateTime> found;
  for (headers.First(); !headers.Eof() && !found; headers.Next())
    if (headers.FieldByName("FTI_RESPONSABLE")->AsString() == supplier)
      found = headers.FieldByName("FTI_FECHAEMISION")->AsDateTime();
  headers.CancelRange();
  return found;
}

std::string DevolucionYaHechaCaption(nuxtor::TNUXTORTable& headers, const std::string& origin_text,
                                     const std::string& supplier) {
  const std::string origin = QString::fromStdString(origin_text).trimmed().toStdString();
  if (origin.empty()) return {};
  std::optional<TDateTime> date = VerificarDocumentos(headers, origin, supplier);
  if (!date) date = VerificarDocumentos(headers, SoloNumeros(origin), supplier);
  if (!date) return {};
  return "El documento ya ha sido devuelto en Fecha : " + FormatDateTime("dd/mm/yyyy", *date) + ", clave requerida.";
}

std::string OrigenesDevolucion(const TDocumentEntries& lines) {
  std::string chain;
  for (const TDocumentEntry& entry : lines) {
    if (!entry.Item) continue;
    const std::string origin = entry.Item->DocumentoOrigen.str();
    if (origin.empty()) continue;
    if (!chain.empty()) chain += "/";
    chain += origin;
  }
  return chain;
}

Currency MargenSobrePrecio(Currency cost, Currency price) {
  if (price == Currency()) return Currency();
  const Currency cien = Currency::FromInteger(100);
  return cien - Currency::MulDiv(cost, cien, price);
}
