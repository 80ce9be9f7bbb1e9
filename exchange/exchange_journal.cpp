/*
 * Keeps the journal rows that tell whether a package or one of its documents was already handled.
 * A package has one row under the document value "*", its documents have rows under their identity
 * text, so both kinds share one table and one key. Lookups switch the caller's table to the index
 * they need, behind a state guard. A receiver asks for the state and the last sequence first,
 * records a row with its work, and moves the state on later.
 */
#include "exchange/exchange_journal.h"

#include <algorithm>
#include <stdexcept>

#include "core/environment.h"
#include "core/data/table_state_guard.h"
#include "engine/dataset/nuxtor_table.h"
#include "exchange/exchange_error.h"

namespace {
// The package's own row: no document.
constexpr const char* kPaquete = "*";
}  // namespace

bool TExchangeJournal::Contains(const std::string& id) {
  TTableStateGuard guard(table_);
  table_.SetIndexName("");
  return table_.FindKey({nuxtor::Variant(id), nuxtor::Variant(kPaquete)});
}

bool TExchangeJournal::ContainsDocument(const std::string& id, const TPackageDocument& document) {
  TTableStateGuard guard(table_);
  table_.SetIndexName("");
  return table_.FindKey({nuxtor::Variant(id), nuxtor::Variant(DocumentIdentity(document))});
}

bool TExchangeJournal::ContainsAnyDocument(const TPackageDocument& document) {
  TTableStateGuard guard(table_);
  // This index leads with the identity, so no package Id is needed for the lookup.
  table_.SetIndexName("FIX_KEYDOCUMENTO");
  return table_.FindKey({nuxtor::Variant(DocumentIdentity(document))});
}

std::string TExchangeJournal::Estado(const std::string& id) {
  TTableStateGuard guard(table_);
  table_.SetIndexName("");
  if (!table_.FindKey({nuxtor::Variant(id), nuxtor::Variant(kPaquete)})) return {};
  return table_.FieldByName("FIX_ESTADO")->AsString();
}

void TExchangeJournal::SetEstado(const std::string& id, const std::string& estado) {
  TTableStateGuard guard(table_);
  table_.SetIndexName("");
  // A missing row is raised before Edit, so there is no open edit to cancel.
  if (!table_.FindKey({nuxtor::Variant(id), nuxtor::Variant(kPaquete)})) {
    throw std::runtime_error("El paquete " + id + " no está en el registro de intercambio.");
  }
  table_.Edit();
  try {
    table_.FieldByName("FIX_ESTADO")->SetAsString(estado);
    // The date moves with the state: it becomes the time of this change.
    table_.FieldByName("FIX_FECHA")->SetAsDateTime(Now());
    table_.Post();
  } catch (...) {
    table_.Cancel();
    throw;
  }
}

uint32_t TExchangeJournal::UltimaSecuencia(int branch, TPackageKind kind) {
  TTableStateGuard guard(table_);
  table_.SetIndexName("FIX_KEYSECUENCIA");
  table_.SetRange({nuxtor::Variant(branch)}, {nuxtor::Variant(branch)});
  uint32_t last = 0;
  for (table_.First(); !table_.Eof(); table_.Next()) {
    if (table_.FieldByName("FIX_DOCUMENTO")->AsString() != kPaquete) continue;
    if (table_.FieldByName("FIX_TIPO")->AsString() != PackageKindText(kind)) continue;
    // Packages sent from here do not count, but "Consolidado" does: rows 4 Aplicado, 5 Consolidado
    // and 9 Enviado give 5.
    if (table_.FieldByName("FIX_ESTADO")->AsString() == kEstadoEnviado) continue;
    last = std::max(last, static_cast<uint32_t>(table_.FieldByName("FIX_SECUENCIA")->AsInteger()));
  }
  table_.CancelRange();
  return last;
}

void TExchangeJournal::RechazarSiNoEsNuevo(const TPackageManifest& manifest, const std::string& file) {
  // Equal counts as old: after 5, sequence 5 is refused while 6, or 8 with a gap, passes. With no
  // rows the limit is 0, so sequence 0 is refused too.
  if (manifest.Secuencia <= UltimaSecuencia(manifest.Sucursal, manifest.Tipo)) {
    throw EExchangeError("El paquete " + file + " ya fue aplicado.");
  }
}

// Separators stay when a part is empty: kind 11, no series, number 123 starts "11||123|". They
// also keep an identity from equalling the package mark "*".
std::string TExchangeJournal::DocumentIdentity(const TPackageDocument& d) {
  return std::to_string(d.Tipo) + "|" + d.Serie + "|" + d.Documento + "|" + d.Fecha + "|" + d.Clave;
}

void TExchangeJournal::RecordPackage(const TPackageManifest& manifest, const std::string& file,
                                     const std::string& user, const std::string& estado) {
  Insert(manifest, kPaquete, file, user, estado);
}

void TExchangeJournal::RecordDocument(const TPackageManifest& manifest, const TPackageDocument& document,
                                      const std::string& user) {
  Insert(manifest, DocumentIdentity(document), "", user, kEstadoAplicado);
}

void TExchangeJournal::Insert(const TPackageManifest& manifest, const std::string& document, const std::string& file,
                              const std::string& user, const std::string& estado) {
  table_.Append();
  try {
    table_.FieldByName("FIX_ID")->SetAsString(manifest.Id);
    table_.FieldByName("FIX_DOCUMENTO")->SetAsString(document);
    table_.FieldByName("FIX_TIPO")->SetAsString(std::string(PackageKindText(manifest.Tipo)));
    table_.FieldByName("FIX_SUCURSAL")->SetAsInteger(manifest.Sucursal);
    table_.FieldByName("FIX_ARCHIVO")->SetAsString(file);
    table_.FieldByName("FIX_FECHA")->SetAsDateTime(Now());
    table_.FieldByName("FIX_USUARIO")->SetAsString(user);
    table_.FieldByName("FIX_ESTADO")->SetAsString(estado);
    table_.FieldByName("FIX_SECUENCIA")->SetAsInteger(static_cast<int32_t>(manifest.Secuencia));
    table_.Post();
  } catch (...) {
    // Drops the half-filled row when a field or Post fails, for example on a duplicate key; the
    // rethrow lets the caller abandon its transaction.
    table_.Cancel();
    throw;
  }
}
