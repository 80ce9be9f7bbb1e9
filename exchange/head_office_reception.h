// The head office receiving its branches' packages, without a display.
//
// The run takes the station marker and goes package by package in list
// order; each package is a unit:
//  1. its checks (kind "SUCENV110", the MAC under the registered branch's
//     key, this head office, a sequence above the branch's last one, the
//     manifest's documents those of its tables, the stock file read whole)
//     write nothing when they refuse; a package found unsound is moved
//     into the branch's "RECHAZADOS\";
//  2. its documents are posted (or, for consultation only, left for the
//     archive), its bank movements inserted with the balances moved and its
//     journal row written (state "Consolidado", with the package's
//     sequence), all in one transaction: a
//     failure rolls the package back and it stays "Pendiente";
//  3. after the commit, each in a step of its own that may run again: the
//     consultation archive in "DATALOCAL\" (its duplicate test), the stock
//     report into qzExistencias (rows overwritten, unless a newer package of
//     the branch was applied meanwhile), the journal row at
//     "Aplicado";
//  4. the package is copied into the branch's "RECIBOS\" (an older one of
//     the same name kept), removed from the common "RECIBOS\" and its work
//     files deleted.
// A package left at "Consolidado" by a kill is listed "Pendiente" and only
// finished (steps 3 and 4); its documents are not posted again. The
// journal, not the file's name, tells what was applied.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/branch_config.h"
#include "core/date_time.h"
#include "core/money.h"
#include "exchange/pending_packages.h"

class TKelvoDataModules;
class PostingRun;
struct PaymentSession;
namespace nuxtor {
class TNUXTORTable;
}

// A report's date (ddmmyyyy); a text that is no date gives today.
TDateTime GetFecha(const std::string& text);

inline constexpr const char* kExitoRecepcion = "Proceso concluído con éxito.";

struct TReceptionOutcome {
  int Paquetes = 0;  // pending packages taken
  int Aplicados = 0;
  int Contabilizados = 0;
  int YaRecibidos = 0;  // documents found here already and skipped
  int Movimientos = 0;
  int Archivados = 0;  // documents kept for consultation only
  std::vector<std::string> Rechazos;  // one line per package not applied
  bool Cancelado = false;
  bool Bloqueado = false;  // another station holds the marker

  // The message the user reads after the run.
  std::string Resumen() const;
};

class THeadOfficeReception {
 public:
  explicit THeadOfficeReception(TKelvoDataModules& modules);
  ~THeadOfficeReception();
  THeadOfficeReception(const THeadOfficeReception&) = delete;
  THeadOfficeReception& operator=(const THeadOfficeReception&) = delete;

  std::string Usuario;  // written into the journal
  // The status label's text, the meter (done, total) and the question
  // asked between packages whether to stop; each may be empty.
  std::function<void(const std::string&)> OnStatus;
  std::function<void(int, int)> OnProgress;
  std::function<bool()> CheckCancel;
  // The posting of one document (tests put failures in); none: PostingRun.
  std::function<std::unique_ptr<PostingRun>(TKelvoDataModules&)> MakePosting;

  // The packages waiting in "RECIBOS\": "Pendiente", "Error-Duplicado"
  // (applied here already) or "Error-Paquete" with its reason.
  std::vector<TPendingPackage> Listar();
  // The branch's name in the register (empty when it is not there).
  std::string NombreSucursal(int code);

  // The whole run (the page's "S&iguiente"): the marker, then every
  // pending package in list order.
  TReceptionOutcome RecibirArchivosEnPrincipal();
  // One package of "RECIBOS\" (`file` without folder) as the run takes it;
  // its counts go into `outcome` once it is applied. Raises the refusal:
  // EExchangeError ("El paquete <f> ya fue aplicado." for one applied
  // before), or the error of a document as "Paquete <f>, documento <tipo>
  // <número>: <error>".
  void RecibirPaquete(const std::string& file, TReceptionOutcome& outcome);

  // A bank's balances (SFixed "6"): deposits and credit notes (2, 3) add,
  // cheques and debit notes (0, 1) subtract; a bank without the row is
  // left as it is.
  void UpdateSaldoBancos(int tipo, const std::string& banco, Currency monto);
  // Copies the accounting lines of group `grupo` of the movement `key` in
  // `source` into `target`, linked to `new_key`.
  static void IncludeCuentasBanco(int grupo, int32_t key, nuxtor::TNUXTORTable& source,
                                  nuxtor::TNUXTORTable& target, int32_t new_key);

  // Called after each step of a package (1 checked and unpacked, 2 each
  // document posted, 3 the bank movements, 4 committed, 5 archived, 6 stock
  // stored, 7 journal "Aplicado", 8 copied into the branch's folder,
  // 9 removed); tests end the process there. Null: none.
  using TStepHook = void (*)(int step);
  static void SetStepHook(TStepHook hook);

 private:
  struct TPaquete;
  void Consolidar(TPaquete& p);
  void ProcesarOperacionesDeInventario(TPaquete& p);
  void ProcesarOperacionesDeBanco(TPaquete& p);
  void ProcesarOperacionesDeConsulta(TPaquete& p);
  void RecibirExistenciasSucursal(TPaquete& p);
  void Archivar(TPaquete& p);
  PaymentSession& Pagos(bool compras);
  TPackageExpectation Expected();

  TKelvoDataModules& modules_;
  TRegCasaMatriz config_;
  std::unique_ptr<PaymentSession> ventas_, compras_;
};
