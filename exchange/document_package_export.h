// The head office's document packages: documents that touch a ticked
// branch's warehouse, one package "FILEENV110" + date + code per branch.
// Every branch's tables are built first (nothing of the head office is
// written), each package packed and verified, and only then are exactly
// the packed documents marked as sent, with the journal's rows, in one
// transaction. No display: the window sends the packages and tells.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/date_time.h"
#include "exchange/price_package_export.h"

class TKelvoDataModules;

// The kinds in export order: inventory 1-4, purchases 5, 23, 6, 8, 7,
// sales 9-14.
inline constexpr std::array<int, 15> kExportKinds = {1, 2, 3, 4, 5, 23, 6, 8, 7, 9, 10, 11, 12, 13, 14};
// The group (0 inventory, 1 purchases, 2 sales) of position i of kExportKinds.
int GrupoDeExportacion(std::size_t i);
// Kinds taken only when open and waiting (status 4).
bool SoloStatus4(int kind);
// The kind's caption: its menu item's without the ampersand.
std::string GetTipo(int kind);

struct TDocumentExportOptions {
  std::vector<TPriceBranch> Sucursales;  // ticked, in list order
  TDateTime Desde = 0, Hasta = 0;
  std::array<bool, 15> Tipos{};          // ticked, by position of kExportKinds
  struct TGrupo {
    std::string Documento;  // a single document's number
    int32_t Clave = 0;      // its header key, when chosen through the picker
  };
  std::array<TGrupo, 3> Grupos;
};

struct TDocumentExportResult {
  std::vector<TPricePackage> Paquetes;  // one per branch that had documents
  std::vector<std::string> Avisos;      // failed packs, documents sent to one branch only
  int Documentos = 0;                   // documents marked as sent
  bool Intentado = false;               // a package was attempted
  std::string Error;                    // a refusal that stopped the run before anything
};

class TDocumentExport {
 public:
  // `modules` must outlive the run.
  TDocumentExport(TKelvoDataModules& modules, TDocumentExportOptions options)
      : modules_(modules), options_(std::move(options)) {}

  std::function<void(const std::string&)> OnStatus;
  std::function<void(int)> OnProgress;
  // Called after a package is made and before the marks (tests end the
  // process there).
  std::function<void()> AfterPack;

  TDocumentExportResult ExportarOperaciones();

  // "Proceso concluído con éxito." or the "no existen operaciones" text,
  // with the warnings.
  static std::string Resumen(const TDocumentExportResult& result);

 private:
  TKelvoDataModules& modules_;
  TDocumentExportOptions options_;
};
