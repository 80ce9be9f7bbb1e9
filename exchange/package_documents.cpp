/*
 * Copies a document's visible lines, with their parts and serials, from one table set to another
 * under a new key, and tests that a manifest declares exactly the documents whose headers came in
 * the package. IncludeItems walks the source lines and lets each line's own kind choose the target
 * table; batch values are laid over the new row before it is posted. CheckDocumentList builds its
 * side of the comparison through DocumentoDeCabecera. The tables belong to the caller, and the
 * lookups move their index and position under a TTableStateGuard.
 */
#include "exchange/package_documents.h"

#include <algorithm>
#include <tuple>
#include <vector>

#include "core/backup/backup_files.h"
#include "core/data/table_state_guard.h"
#include "core/pascal_format.h"
#include "core/document_kinds.h"
#include "core/settings.h"
#include "engine/dataset/nuxtor_table.h"
#include "exchange/exchange_error.h"
#include "exchange/package_tables.h"
#include "exchange/received_documents.h"

namespace {

using nuxtor::Variant;

// Works on the target row while it is still unposted. It returns quietly, leaving the copied
// values, when the line is no inventory kind, has no batch, a table is null, the product is not
// found or its FI_MANEJOINVENTARIO is not 1.
void CopiaValoresDelLote(const TBatchSources& batch, nuxtor::TNUXTORTable& source, nuxtor::TNUXTORTable& target) {
  if (!TransaccionesDeInvent.Contains(source.FieldByName("FDI_TIPOOPERACION")->AsInteger())) return;
  const std::string lote = source.FieldByName("FDI_LOTE")->AsString();
  if (lote.empty() || batch.Inventario == nullptr || batch.Lotes == nullptr) return;
  const std::string code = source.FieldByName("FDI_CODIGO")->AsString();
  TTableStateGuard products(*batch.Inventario);
  batch.Inventario->SetIndexName("");
  if (!batch.Inventario->FindKey({Variant(code)}) ||
      batch.Inventario->FieldByName("FI_MANEJOINVENTARIO")->AsInteger() != 1) {
    return;
  }
  TTableStateGuard lots(*batch.Lotes);
  batch.Lotes->SetIndexName("");
  // A batch is found by three values together; the same product and batch text with another
  // FDI_LOTERANDOM is another batch.
  if (!batch.Lotes->FindKey({Variant(code), Variant(lote), Variant(source.FieldByName("FDI_LOTERANDOM")->AsInteger())})) {
    return;
  }
  // Line field on the left, batch field on the right: FL_PRECIO goes into FDI_PRECIODEVENTA.
  const std::pair<const char*, const char*> fields[] = {{"FDI_PRECIOCONDESCUENTO", "FL_PRECIOSINIMPUESTO"},
                                                        {"FDI_MONTOIMPUESTO1", "FL_MONTOIMPUESTO1"},
                                                        {"FDI_MONTOIMPUESTO2", "FL_MONTOIMPUESTO2"},
                                                        {"FDI_PRECIODEVENTA", "FL_PRECIO"},
                                                        {"FDI_PORCENTIMPUESTO1", "FL_IMPUESTO1VISIBLE"},
                                                        {"FDI_PORCENTIMPUESTO2", "FL_IMPUESTO2VISIBLE"},
                                                        {"FDI_FECHALIBRO", "FL_VENCIMIENTO"}};
  for (const auto& [line, from] : fields) target.FieldByName(line)->SetAsVariant(batch.Lotes->FieldByName(from)->AsVariant());
}

// The product table decides when it has the code; otherwise the line's own FDI_CLASIFICACION does,
// and a line table without that field means not composite.
bool EsCompuesto(const TBatchSources* batch, const std::string& code, nuxtor::TNUXTORTable& line) {
  if (batch != nullptr && batch->Inventario != nullptr) {
    TTableStateGuard guard(*batch->Inventario);
    batch->Inventario->SetIndexName("");
    if (batch->Inventario->FindKey({Variant(code)})) {
      return batch->Inventario->FieldByName("FI_CLASIFICACION")->AsInteger() == 2;
    }
  }
  // Without the product table, the line's parts tell.
  const nuxtor::TField* parts = line.FindField("FDI_CLASIFICACION");
  return parts != nullptr && parts->AsInteger() == 2;
}

}  // namespace

// The result may also be null for a known kind whose table was not set, so callers test it.
nuxtor::TNUXTORTable* TDocumentTables::Lineas(int kind) const {
  if (TransaccionesDeInvent.Contains(kind)) return Inventario;
  if (TransaccionesdeCompras.Contains(kind)) return Compras;
  if (TransaccionesDeVentas.Contains(kind)) return Ventas;
  return nullptr;
}

// Rows are posted one by one with no transaction opened here, so an exception leaves the earlier
// ones posted unless the caller rolls back.
int IncludeItems(const TBatchSources* batch, nuxtor::TNUXTORTable& lines, int32_t new_key, int32_t source_key,
                 const TDocumentTables& source, const TDocumentTables& target) {
  TTableStateGuard guard(lines);
  lines.SetIndexName("FDI_KEYINFO");
  lines.SetRange({Variant(source_key)}, {Variant(source_key)});
  int copied = 0;
  for (lines.First(); !lines.Eof(); lines.Next()) {
    // A hidden line is skipped with its parts and serials and is not counted.
    if (!lines.FieldByName("FDI_VISIBLE")->AsBoolean()) continue;
    nuxtor::TNUXTORTable* to = target.Lineas(lines.FieldByName("FDI_TIPOOPERACION")->AsInteger());
    if (to == nullptr) continue;
    CrearRegistrosDeExportacion(false, *to, {"FDI_DETALLEPLANILLAIMPORTACION", "FDI_DETALLECOSTOSIMPORTACION", "FDI_MEMODETALLE"},
                                lines);
    // Set before Post; otherwise the row would stay linked to the sender's key.
    to->FieldByName("FDI_OPERACION_AUTOINCREMENT")->SetAsInteger(new_key);
    if (batch != nullptr) CopiaValoresDelLote(*batch, lines, *to);
    to->Post();
    ++copied;
    // The source line's number, by which its parts and serials are found.
    const int32_t item = lines.FieldByName("FDI_SERIALNUMBER")->AsInteger();
    if (source.Partes != nullptr && target.Partes != nullptr &&
        EsCompuesto(batch, lines.FieldByName("FDI_CODIGO")->AsString(), lines)) {
      // MovePartesCompuesto
      TTableStateGuard parts(*source.Partes);
      source.Partes->SetIndexName("");
      source.Partes->SetRange({Variant(source_key), Variant(item)}, {Variant(source_key), Variant(item)});
      for (source.Partes->First(); !source.Partes->Eof(); source.Partes->Next()) {
        CrearRegistrosDeExportacion(false, *target.Partes, {}, *source.Partes);
        target.Partes->FieldByName("FDC_AUTOINCOPERACION")->SetAsInteger(new_key);
        target.Partes->Post();
      }
    }
    // Either flag is enough: a composite may have no serials itself while its parts do.
    const bool serials = lines.FieldByName("FDI_USASERIALES")->AsBoolean() ||
                         lines.FieldByName("FDI_PARTESUSANSERIALES")->AsBoolean();
    if (serials && source.Seriales != nullptr && target.Seriales != nullptr) {
      // MoveSerialesTransaccion
      TTableStateGuard guard_serials(*source.Seriales);
      source.Seriales->SetIndexName("FS_KEYLOAD");
      source.Seriales->SetRange({Variant(item), Variant(source_key)}, {Variant(item), Variant(source_key)});
      for (source.Seriales->First(); !source.Seriales->Eof(); source.Seriales->Next()) {
        CrearRegistrosDeExportacion(false, *target.Seriales, {}, *source.Seriales);
        target.Seriales->FieldByName("FS_OPERACIONAUTOINCREMENT")->SetAsInteger(new_key);
        target.Seriales->Post();
      }
    }
  }
  return copied;
}

void CheckDocumentList(const TPackageManifest& manifest, const std::string& folder, const std::string& file) {
  using TIdentity = std::tuple<int, std::string, std::string, std::string>;
  std::vector<TIdentity> listed, found;
  // Clave is left out of the comparison, since the rows read below are built with an empty one.
  for (const TPackageDocument& d : manifest.Documentos) listed.emplace_back(d.Tipo, d.Serie, d.Documento, d.Fecha);
  if (!SameNames(folder, std::string(kDocumentSetTables[0]) + Settings().EXTDATOS).empty()) {
    nuxtor::TNUXTORTable headers;
    OpenPackageTable(headers, folder, kDocumentSetTables[0]);
    for (headers.First(); !headers.Eof(); headers.Next()) {
      const TPackageDocument d = DocumentoDeCabecera(headers, "");
      found.emplace_back(d.Tipo, d.Serie, d.Documento, d.Fecha);
    }
    headers.Close();
  }
  // Sorting makes the order irrelevant but keeps repetitions: A, A, B against A, B is refused.
  std::sort(listed.begin(), listed.end());
  std::sort(found.begin(), found.end());
  if (listed != found) {
    throw EExchangeError("El paquete " + file + " no es válido: sus documentos no son los que declara su manifiesto.");
  }
}

TPackageDocument DocumentoDeCabecera(nuxtor::TNUXTORTable& header, const std::string& clave) {
  TPackageDocument d;
  d.Tipo = header.FieldByName("FTI_TIPO")->AsInteger();
  if (const nuxtor::TField* serie = header.FindField("FTI_SERIE")) d.Serie = serie->AsString();
  d.Documento = header.FieldByName("FTI_DOCUMENTO")->AsString();
  // Dates are compared as text, so the form must match the manifest's: 5 March 2024 is "20240305".
  d.Fecha = FormatDateTime("yyyymmdd", header.FieldByName("FTI_FECHAEMISION")->AsDateTime());
  d.Clave = clave;
  return d;
}
