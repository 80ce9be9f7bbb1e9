// A registered branch sends its new documents, its bank movements and, on
// request, its stock to the head office, without a display: the package
// "SUCENV110" + date + code in "ENVIOS\".
//
// The order keeps every document sent exactly once:
//  1. the work folder "PROCESOS\" is emptied;
//  2. the package tables and the stock file are built there; nothing local
//     is written;
//  3. the package is packed under a temporary name, verified, an older one
//     of the same name rotated (CheckNameFile) and renamed into "ENVIOS\";
//     its manifest names every document header it carries;
//  4. one transaction sets the origin mark 1 on exactly the headers and
//     movements packed and writes the journal's "sent" row.
// A failure or a cancel before 4 removes the new package and marks
// nothing. A kill between 3 and 4 leaves an unmarked package: the next run
// sends the same documents again (the head office posts each document
// once, by its identity in the manifest).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/branch_config.h"
#include "engine/dataset/nuxtor_table.h"
#include "exchange/package_file.h"
#include "exchange/stock_report_file.h"

class TKelvoDataModules;

// DATAPATH + SUCURSALPATH + "REGISTRO\" + "qzMatConfig.CFG": the branch's
// own record, as a file-system path.
std::string ConfiguracionSucursalPath();

// The transport choice stored in the branch's record (the record is read,
// changed and rewritten whole); nothing when the branch has no record. An
// empty text on success, else the reason. The address keeps at most 255
// characters.
std::string GuardarConfiguracionEnvio(int metodo, const std::string& email);

inline constexpr const char* kSinOperaciones = "Proceso concluído con éxito, no existen operaciones para exportar.";

struct TEnvioSucursal {
  enum class TEstado { Enviado, SinOperaciones, Cancelado, Fallo };
  TEstado Estado = TEstado::Fallo;
  std::string Mensaje;  // Fallo: what the user reads
  std::string Paquete;  // Enviado: the package's path in "ENVIOS\"
  std::string Archivo;  // its file name
  TRegCasaMatriz Registro;
  TPackageManifest Manifest;
  int Movimientos = 0;  // bank movements packed
};

class TBranchExport {
 public:
  explicit TBranchExport(TKelvoDataModules& modules);

  // The status label's text and the meter (may be empty).
  std::function<void(const std::string&)> OnStatus;
  std::function<void(int)> OnProgress;
  // Asked between rows until the marks are written: true stops the run,
  // which then leaves nothing (may be empty).
  std::function<bool()> Cancelar;
  // Called after step 3 (the package in place) and step 4 (the marks
  // committed); tests end the process there. May be empty.
  std::function<void(int step)> OnStep;

  // The export; the transport is the caller's. With `existencias` the stock
  // file travels too.
  TEnvioSucursal EnviarArchivoDeSucursal(bool existencias);

  // The stock rows of the products that keep stock, in code order, dated
  // with the working date.
  std::vector<TStockReportRow> ExportarExistenciasDeProductos();
  // Minimum and maximum stock of the product's fixed-balance row; 0 and 0
  // without one.
  void GetMaximosyMinimos(const std::string& codigo, Currency& minimo, Currency& maximo);

  // The journal table the marking transaction writes (open during a run).
  nuxtor::TNUXTORTable Journal;

 private:
  struct TCopia;
  void ExportarOperaciones(TCopia& copia, const TRegCasaMatriz& registro);
  void ExportarOperacionesDeBanco(TCopia& copia, const TRegCasaMatriz& registro);
  void Marcar(const TCopia& copia, const TPackageManifest& manifest, const std::string& archivo);
  void Status(const std::string& text) const;
  void Progress(int done, int total) const;
  void Paso(int step) const;
  bool Cancelado() const;

  TKelvoDataModules& modules_;
};
