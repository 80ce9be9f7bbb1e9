// A batch run without its window: the customers of a code range and zone
// walked in code order, each due customer's lines built from its charges
// (TBatchLineBuilder), and one document per customer posted through the
// posting engine, each in a transaction of its own that also advances the
// customer's billing date and counts its instalments: a posted document and
// its advanced date are never apart. The run's batch number is drawn inside
// the first document's transaction, so a failed posting gives it back.
//
// A customer whose posting fails is listed with the engine's message and
// the run goes on with the next one; the counters keep no gap. Printing
// comes after the commit: a document that fails to print stays posted with
// its date advanced and is listed for the reprint.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/date_time.h"
#include "core/document_kinds.h"
#include "core/money.h"
#include "documents/batch/batch_lines.h"
#include "documents/batch/batch_preliminary.h"

class PostingRun;
namespace nuxtor {
class TNUXTORTable;
}
class TKelvoDataModules;
struct RegEncOperacion;
struct TBatchCustomerData;

struct TBatchRunSettings {
  TDateTime CutOff = 0;       // "Próxima fecha :": due when the billing date is not after it
  TDateTime WorkingDate = 0;  // the documents' date
  std::string Desde, Hasta, Zona;
  bool Inactivos = true;  // "Incluir … inactivos"
  int DiasVencimiento = 0;
  std::vector<std::string> Detalle;  // "Detalle o Comentario:", at most 21 lines used
  int32_t Deposito = 1;
  std::string Serie;  // the numbering series; empty: none
  int32_t Clasificacion = 0;  // "Clasificación :" (FCL_CODIGO); 0: none
  std::string DescripClasify;
  std::string Caption = "Facturas en lote";
  TBatchOptions Options;
  bool Imprimir = false;  // "Imprimir Documentos": each final document printed after its commit
  std::string Formato;    // "Formato de Impresión :", the main format; empty: any
  // A preliminary run: the documents go only into these tables (taken),
  // unnumbered, and no billing date moves.
  TBatchPreliminary* Preliminary = nullptr;
};

// What a batch makes of the editor's document kind: invoices (kind 11,
// final, printed with the batch invoice's formats), quotes (9) or orders
// (10), these open (status 4) and numbered from their own counters.
struct TBatchKind {
  TOpInventario Tipo;
  const char* Contador;
  int32_t Status;
  int Formatos;  // the kind whose print formats it takes
};
TBatchKind BatchKindOf(int documento);

struct TBatchFailure {
  std::string Customer;
  std::string Message;
};

struct TBatchOutcome {
  int Documents = 0;
  Currency Total;        // MtoFactura: quantity × price after discount over the documents
  std::string Lote;      // the run's batch number, empty when no document was posted
  std::vector<std::string> Numbers;  // the documents posted, in order
  std::vector<TBatchFailure> Failed;
  // Posted, with the date advanced, but not printed: for "&Reimprimir".
  std::vector<std::string> Unprinted;
  bool Cancelled = false;
  std::vector<TRegFactLote> Review;  // a preliminary run's documents, for the review
};

class TBatchRun {
 public:
  TBatchRun(TKelvoDataModules& modules, TBatchRunSettings settings);
  ~TBatchRun();

  // Asked once per customer; true stops the run there.
  std::function<bool()> CheckCancel;
  std::function<void(int position, int count)> Progress;
  // Makes each document's posting (tests wrap it); a plain PostingRun
  // unless set.
  std::function<std::unique_ptr<PostingRun>(TKelvoDataModules&)> MakePosting;
  // Prints a final document after its commit (with Imprimir); false or an
  // error lists it in Unprinted and the run goes on.
  std::function<bool(const std::string& number)> PrintDocument;

  // OkTransaccion: the customer lies in the code range and the zone (codes
  // compared as bytes).
  bool InScope(const std::string& code, const std::string& zona) const;

  TBatchOutcome Run();
  // PostAll: every document of the taken preliminary tables not marked
  // posted is posted as a final one, with its date advance and its mark in
  // the same transaction; both tables are emptied only once every row is
  // marked. A failed row stays unmarked (listed in Failed).
  TBatchOutcome PostPreliminary(TBatchPreliminary& preliminary);

 private:
  // ApplyDocument: posts the current customer's document; false when it
  // had none to post.
  bool ApplyDocument(TBatchLineBuilder& builder, const TBatchCustomerData& customer, TBatchOutcome& outcome,
                     const std::function<void(PostingRun&)>& mark = {}, nuxtor::TNUXTORTable* marked = nullptr);
  // The tables a run reads and writes, opened.
  struct TOpenTables;
  std::unique_ptr<TOpenTables> OpenTables();
  void FillHeader(RegEncOperacion& h, TBatchLineBuilder& builder, const TBatchCustomerData& c, Currency advance) const;
  void StoreLastRun(const TBatchOutcome& outcome);

  TKelvoDataModules& modules_;
  TBatchRunSettings settings_;
};
