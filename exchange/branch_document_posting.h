// A branch posts the documents its head office sent ("FILEENV110"),
// without a display.
//
// Opening a package takes the station marker, checks the package (kind,
// this branch's head office, this branch's code) and unpacks it into
// "PROCESOS\"; every document is listed ticked unless the journal shows it
// applied (from this package or an earlier one): those are "Procesado",
// unticked, and never posted again.
//
// Posting the ticked documents is one transaction: each is loaded (its
// lines in this branch's head-office warehouse only, booked in local
// warehouse 1), its totals computed again when lines were left out, posted
// and recorded in the journal; the package's row last. A failure or a
// cancel rolls everything back and leaves the package in "RECIBOS\". Only
// after the commit does the package move to "PROCESADOS\".
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/branch_config.h"
#include "core/date_time.h"
#include "exchange/exchange_lock.h"
#include "exchange/package_file.h"
#include "exchange/received_documents.h"

class TKelvoDataModules;
class PostingRun;
struct PaymentSession;

// One document of the package (an entry of ListaDocumentos).
struct TDocumentoRecibido {
  std::string Codigo;       // FTI_DOCUMENTO
  int Tipo = 0;             // FTI_TIPO
  int32_t Clave = 0;        // the package header's key
  TDateTime Fecha = 0;      // FTI_FECHAEMISION
  std::string Descripcion;  // responsible-contact, or the purpose
  bool Procesado = false;   // applied before: never posted again
  bool Marcado = true;
  TPackageDocument Identidad;
};

// One line of a document shown for this branch (an entry of ListaItems).
struct TItemRecibido {
  std::string Codigo;
  std::string Descripcion;  // the product's name and the batch
  Currency Cantidad;
  bool IsLocal = false;     // the product exists here
};

struct TBranchPostingResult {
  bool Ok = false;
  int Procesados = 0;
  int SinLineas = 0;
  std::string Mensaje;
};

class TBranchDocumentPosting {
 public:
  // `modules` must outlive the object.
  explicit TBranchDocumentPosting(TKelvoDataModules& modules);
  ~TBranchDocumentPosting();
  TBranchDocumentPosting(const TBranchDocumentPosting&) = delete;
  TBranchDocumentPosting& operator=(const TBranchDocumentPosting&) = delete;

  // The branch's code (DepositoSucursal of its configuration record), the
  // head office's warehouse of this branch.
  std::string KeyDepositoActivo;
  std::vector<TDocumentoRecibido> Documentos;
  std::string Archivo;  // the package open

  std::function<void(const std::string&)> OnStatus;
  std::function<void(int done, int total)> OnProgress;
  // Asked between documents before the commit; true cancels the run.
  std::function<bool()> CheckCancel;
  // Tests: the posting run, and a hook after each document inside the
  // transaction.
  std::function<std::unique_ptr<PostingRun>(TKelvoDataModules&)> MakePosting;
  std::function<void(int posted)> AfterDocument;

  // What this branch expects of a head-office package (its record).
  TPackageExpectation Expected() const;

  // PutOperacionesSucursal: "RECIBOS\" + `file` opened; false with the
  // message (empty when the marker was refused) when it cannot be.
  bool Abrir(const std::string& file, std::string& mensaje);
  // ShowDetalleDocumento: the lines of document `entry` for this branch.
  std::vector<TItemRecibido> Detalle(std::size_t entry);
  // ProcesarOperacionesDeCasaMatriz: posts the ticked documents.
  TBranchPostingResult Procesar();
  // DisposeOperacionImportacion: closes the package, empties "PROCESOS\"
  // and releases the marker.
  void Cerrar();
  bool Abierto() const { return lock_.has_value(); }

 private:
  PaymentSession& Pagos(bool compras);
  TKelvoDataModules& modules_;
  TRegCasaMatriz config_;
  std::optional<TExchangeLock> lock_;
  TPackageManifest manifest_;
  std::unique_ptr<TReceivedDocuments> loader_;
  std::unique_ptr<PaymentSession> ventas_, compras_;
};
