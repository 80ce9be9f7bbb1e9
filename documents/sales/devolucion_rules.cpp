/*
 * Works out where the goods of a return came from and what the return changes there. The document
 * helpers use values alone; the table functions hold a TTableStateGuard, so the caller's index and
 * position come back on every exit. FechaDevolucionPrevia and DevolucionesPrevias try the origin
 * as given, then its digits. PendientesDevueltos lists the source lines, and RebajarPendiente
 * takes them one at a time, answering whether a row changed.
 */
#include "documents/sales/devolucion_rules.h"

#include <algorithm>
#include <cctype>

#include "core/data/table_state_guard.h"
#include "core/document_kinds.h"
#include "core/pascal_format.h"
#include "engine/dataset/nuxtor_table.h"

using nuxtor::TNUXTORTable;
using nuxtor::Variant;

std::string MarcadorOrigenDevolucion(int32_t kind, const std::string& document) {
  const char* prefix = "";
  switch (kind) {
    case 9: prefix = "PRE:"; break;
    case 10: prefix = "PED:"; break;
    case 11: prefix = "FAC:"; break;
    case 13: prefix = "N/E:"; break;
    case 14: prefix = "APA:"; break;
    default: break;
  }
  return prefix + document + "/";
}

std::string CadenaOrigenDevolucion(const TDocumentEntries& entries) {
  std::string chain;
  for (const TDocumentEntry& entry : entries) {
    const RegItemsProducto* line = entry.Item.get();
    if (line == nullptr) continue;
    // A line of a parked return taken back names the invoice it was parked with.
    const TOrigenLinea origin = OrigenDeLinea(*line, _DevVentas);
    if (origin.Documento.empty()) continue;
    const std::string marker = MarcadorOrigenDevolucion(origin.Trans, origin.Documento);
    // The marker's final slash keeps "FAC:12/" from being found inside "FAC:123/", so a shorter
    // number still gets its own place in the chain.
    if (chain.find(marker) == std::string::npos) chain += marker;
  }
  return chain;
}

// Status 1 recomputes unless the source is an invoice. Status 4 recomputes only when a due date
// exists and lies strictly before today, so a document due today keeps its prices; any other
// status leaves both flags off.
TRecalculoDevolucion RecalculoDevolucion(int32_t status, int32_t kind, TDateTime due, TDateTime today) {
  TRecalculoDevolucion r;
  if (status == 1) {
    r.Recalcular = kind != 11;
  } else if (status == 4 && due != 0 && due < today) {
    r.Recalcular = r.Vencido = true;
  }
  return r;
}

std::string SoloNumeros(const std::string& text) {
  std::string digits;
  for (char c : text)
    if (std::isdigit(static_cast<unsigned char>(c))) digits += c;
  return digits;
}

std::optional<TDateTime> FechaDevolucionPrevia(TNUXTORTable& headers, const std::string& origin) {
  if (!headers.Active() || origin.empty()) return std::nullopt;
  TTableStateGuard guard(headers);
  headers.SetIndexName("FTI_KEYORIGEN");
  // The key parts must follow the index order: kind 12, status 1, then the origin. Empty text is
  // refused here because SoloNumeros gives none for an origin without digits.
  auto find = [&](const std::string& text) {
    return !text.empty() && headers.FindKey({Variant(int32_t{12}), Variant(int32_t{1}), Variant(text)});
  };
  if (!find(origin) && !find(SoloNumeros(origin))) return std::nullopt;
  return headers.FieldByName("FTI_FECHAEMISION")->AsDateTime();
}

TDevolucionesPrevias DevolucionesPrevias(TNUXTORTable& headers, const std::string& origin) {
  TDevolucionesPrevias found;
  if (!headers.Active() || origin.empty()) return found;
  TTableStateGuard guard(headers);
  headers.SetIndexName("FTI_KEYORIGEN");
  auto count = [&](const std::string& text) {
    if (text.empty()) return;
    const nuxtor::TKeyValues key{Variant(int32_t{12}), Variant(int32_t{1}), Variant(text)};
    // The same key at both ends limits the scan to exact matches of kind, status and origin.
    headers.SetRange(key, key);
    for (headers.First(); !headers.Eof(); headers.Next()) {
      ++found.Cuantas;
      found.Ultima = std::max(found.Ultima, headers.FieldByName("FTI_FECHAEMISION")->AsDateTime());
    }
  };
  count(origin);
  // The digits are tried only after a count of zero, so the results of the two searches are not
  // added together.
  if (found.Cuantas == 0) count(SoloNumeros(origin));
  return found;
}

std::string DevolucionPreviaCaption(TDateTime date) {
  return "El documento ya ha sido devuelto en Fecha : " + DateToStr(date) + ", clave requerida.";
}

std::vector<TPendienteDevuelto> PendientesDevueltos(const TDocumentEntries& entries) {
  std::vector<TPendienteDevuelto> out;
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    const RegItemsProducto* line = it->Item.get();
    if (line == nullptr || line->ActivePosVenta <= 0 || line->OrigenTrans != 11 || line->DocumentoOrigen.str().empty())
      continue;
    out.push_back({line->ActivePosVenta, line->RealCode.str(), line->Cantidad, line->OrigenPathHistoria,
                   line->DocumentoOrigen.str()});
  }
  return out;
}

bool RebajarPendiente(TNUXTORTable& detail, const TPendienteDevuelto& returned) {
  TTableStateGuard guard(detail);
  detail.SetIndexName("");
  if (!detail.FindKey({Variant(returned.LineaOrigen)})) return false;
  if (detail.FieldByName("FDI_CODIGO")->AsString() != returned.Codigo) return false;
  const Currency pending = detail.FieldByName("FDI_CANTIDADPENDIENTE")->AsCurrency();
  if (pending <= Currency()) return false;
  detail.Edit();
  // Returning 8 from a line with 5 pending gives max(0, 5 - 8) = 0; returning 2 leaves 3.
  detail.FieldByName("FDI_CANTIDADPENDIENTE")->SetAsCurrency(std::max(Currency(), pending - returned.Cantidad));
  detail.Post();
  return true;
}

std::string PendienteNoRebajadoText(const std::string& document, const std::string& why) {
  return "No se pudo rebajar la cantidad pendiente de la factura " + document + ". " + why;
}
