#include "exchange/exchange_journal.h"

#include <stdexcept>

#include "core/environment.h"
#include "core/data/table_state_guard.h"
#include "engine/dataset/nuxtor_table.h"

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
  if (!table_.FindKey({nuxtor::Variant(id), nuxtor::Variant(kPaquete)})) {
    throw std::runtime_error("El paquete " + id + " no está en el registro de intercambio.");
  }
  table_.Edit();
  try {
    table_.FieldByName("FIX_ESTADO")->SetAsString(estado);
    table_.FieldByName("FIX_FECHA")->SetAsDateTime(Now());
    table_.Post();
  } catch (...) {
    table_.Cancel();
    throw;
  }
}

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
    table_.Post();
  } catch (...) {
    table_.Cancel();
    throw;
  }
}
