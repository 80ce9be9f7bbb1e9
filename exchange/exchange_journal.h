// The exchange journal SIntercambio: a row per package sent or applied and
// one per document applied from a head-office package, keyed by the
// package's Id and the document's sender identity (unique together). The
// rows are written inside the transaction of the run they record, on a
// table the caller opened through the data database.
#pragma once

#include <string>

#include "exchange/package_file.h"

namespace nuxtor {
class TNUXTORTable;
}

inline constexpr const char* kJournalTable = "SIntercambio";
inline constexpr const char* kEstadoEnviado = "Enviado";
inline constexpr const char* kEstadoAplicado = "Aplicado";
// A branch's package at the head office: its documents and bank movements
// consolidated (committed), its archive and stock steps still to finish.
inline constexpr const char* kEstadoConsolidado = "Consolidado";

class TExchangeJournal {
 public:
  explicit TExchangeJournal(nuxtor::TNUXTORTable& table) : table_(table) {}

  // Whether the package `id` was sent or applied here.
  bool Contains(const std::string& id);
  // Whether a document of that identity was applied from the package `id`.
  bool ContainsDocument(const std::string& id, const TPackageDocument& document);

  // Whether a document of that identity was applied from any package.
  bool ContainsAnyDocument(const TPackageDocument& document);

  // The state of the package's row; empty when the package has none.
  std::string Estado(const std::string& id);
  // Changes the state of the package's row (REQUIRES: it exists).
  void SetEstado(const std::string& id, const std::string& estado);

  // The package's row; a second one for the same package raises (the key is
  // unique), so a package is never recorded twice.
  void RecordPackage(const TPackageManifest& manifest, const std::string& file, const std::string& user,
                     const std::string& estado);
  void RecordDocument(const TPackageManifest& manifest, const TPackageDocument& document, const std::string& user);

  // The highest sequence of the packages of kind `kind` applied here for
  // branch `branch` (a kind comes from one side only, so this is per branch
  // and direction; a price package older than a document package applied
  // before it is still taken); 0 when none.
  uint32_t UltimaSecuencia(int branch, TPackageKind kind);
  // Refuses a package whose sequence is not above that one: "El paquete
  // <file> ya fue aplicado.", whatever its Id.
  void RechazarSiNoEsNuevo(const TPackageManifest& manifest, const std::string& file);

  // The identity as stored: kind, series, number, date and key.
  static std::string DocumentIdentity(const TPackageDocument& document);

 private:
  void Insert(const TPackageManifest& manifest, const std::string& document, const std::string& file,
              const std::string& user, const std::string& estado);
  nuxtor::TNUXTORTable& table_;
};
