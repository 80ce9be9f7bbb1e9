// TPrintJob: one format of one document put on paper, in a preview, or in a
// file. The caller fills the inputs, checks OkCondicionales, runs the job
// (through its window, TReportDesignerForm) and reads the results.
//
// Passes. One run of the layout over the document is a pass; the job's
// copies are either one printer job carrying the copy count (the format's
// SupportMultiplesCopias) or one pass per copy, marked "Original" and then
// "Copia"; a reprint marks every pass "Reimpresión". A preview or an export
// is always one pass. A file is exported, and mailed, once per job however
// many copies the format asks for.
//
// Invariants:
//   1. OkImpresion is true until a run ends with an error; ErrorPrintMsg
//      then holds the error's text.
//   2. Every pass starts with the lines' quantities as the caller handed
//      them: the first pass saves them, every later one restores them
//      first, and the end of each pass restores them again.
//   3. The format entry's NCopias is the stored value again once the job
//      ends, whatever the confirmation page set for the job.
//   4. A pass the user cancelled sends nothing to the printer, and the
//      job's later passes do not run.
//   5. OnDispose runs exactly once per job, on every path.
#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "core/cost_record.h"
#include "core/document_records.h"
#include "core/money.h"
#include "core/print_formats.h"
#include "printing/report/layout_document.h"
#include "printing/report/prepared_pages.h"
#include "printing/report/report_runner.h"
#include "printing/report/text_measurer.h"

class TKelvoDataModules;
class TPrinterCatalogue;
class TPrintJob;
class TVatBook;

namespace nuxtor {
class TNUXTORTable;
}

// What the caller gives the job at construction.
struct PrintJobOptions {
  RegLoadFormatos* format = nullptr;  // the format entry (NodoSource); not owned
  bool suppressConfirmation = false;  // MakePreview: no confirmation page
  int copies = 0;                     // SourceCopias: 0 = the format's count
};

// One formula total of a pass (a named sum the layout shows in a label).
struct TFormulaTotal {
  QString Name;
  Currency Value;
};

// One charge's running total while the authorised persons' rows print.
struct TRegCargos {
  QString Code;
  double Monto = 0;
};

// The stock figures of the line being printed (cleared for every line).
struct RegVariablesInv {
  Currency ExistDep1, ExistDetDep1;  // in the line's source warehouse
  Currency ExistDep2, ExistDetDep2;  // in its destination warehouse
  Currency ExistTotal;               // over every warehouse
  QString PuestoDep1, PuestoDep2;    // the storage places
  bool YaCalculado = false;
};

// Binds the job's handlers to the bands of the runner's layout copy
// (AssignBandasEventos); until one is installed bands print as designed.
using TBandBinder = std::function<void(TPrintJob& job, ReportRunner& runner)>;
void SetBandBinder(TBandBinder binder);

// Mails an exported document. Until the program installs one, nothing is
// sent and the job's OkSendingEmail stays false.
class TDocumentMailer {
 public:
  virtual ~TDocumentMailer() = default;
  // Sends `folder` + `document_name` (the exported file `file`) to
  // `recipients`; true when it was sent.
  virtual bool EnviarCorreo(const QString& folder, const QString& document_name, const QString& file,
                            const QString& recipients) = 0;
  // Why the last EnviarCorreo failed (empty: not known).
  virtual QString UltimoError() const { return {}; }

  // The program's mailer (nullptr: none). The caller keeps ownership.
  static void Install(TDocumentMailer* mailer);
  static TDocumentMailer* Installed();
};

class TPrintJob {
 public:
  // REQUIRES: options.format is not null and outlives the job. `data` owns
  // the source tables (none: no source tables are opened, as for a
  // document rendered from a fixture).
  TPrintJob(PrintJobOptions options, TKelvoDataModules* data);
  ~TPrintJob();
  TPrintJob(const TPrintJob&) = delete;
  TPrintJob& operator=(const TPrintJob&) = delete;

  // ---- Inputs (set by the caller before the run).
  int SourceOpePrint = 0;
  RegEncOperacion FormatEnc;
  // The document's lines: the caller's list, or PrivateItems(). Ends with
  // an entry that carries no line ("A" for a private copy).
  TDocumentEntries* ArrayItems = nullptr;
  std::vector<TNodosCompuestos>* ArrayCompuesto = nullptr;
  std::vector<TNodosSeriales>* ArraySeriales = nullptr;
  std::vector<TKelvoRegCuentas>* ArrayCuentas = nullptr;
  // A dispatch guide: the quantities being dispatched (its caller's list)
  // and the number of a stored guide (empty while dispatching).
  std::vector<TNodoDetalleGuiaDespacho>* ListaPartesGuia = nullptr;
  std::string NoDocumentoGuiaDespacho;
  QString CodeSolicitud;
  bool DetallarDescripcion = false;
  bool BeforePreview = false;
  int NSalidaDisco = 6;
  bool ForzarADisco = false;
  // The labels' and books' file title (GetDocumentoName).
  QString FileEtiquetasName;
  // The file the job wrote (its disk output), empty until then.
  QString ExportedFile;
  QString EMailListEdit;
  bool FromReimpresion = false;
  bool VisibleCancel = false;
  bool FromFileUpdate = false;
  QString FromFileName;
  QString OutFiltro;
  bool ReimpresionDeAjustes = false;
  // The accounting module is present: account codes print through the
  // company's account mask.
  bool ContabInstalada = false;
  // A VAT withholding voucher's lines (kind 35; its launcher's list, not
  // owned); none or empty: the voucher prints no line.
  std::vector<TNodoRetencion>* ListaRetencionesIVA = nullptr;
  // The tax rates the document prints (a withholding voucher's own); the
  // company's when unset, which the job never changes.
  std::optional<Currency> TaxRate1, TaxRate2;
  Currency Rate1() const;
  Currency Rate2() const;

  // A list the job owns, which ArrayItems then points at.
  TDocumentEntries& PrivateItems();

  // ---- Results.
  bool OkImpresion = true;
  QString ErrorPrintMsg;
  bool ContinuarImpresion = true;
  bool ImpresionCancelada = false;
  int TotalPaginas = 0;
  bool OkSendingEmail = false;
  // Why the document was not mailed (with EMailListEdit set and
  // OkSendingEmail false).
  QString ErrorEmailMsg;

  // ---- Working state.
  RegLoadFormatos* NodoLocal = nullptr;
  // The stored header of the invoice a dispatch guide is printing.
  RegEncOperacion FacturaEncabezado;
  QString FuenteDocumento = QStringLiteral("Original");
  QString FormatNumero, FormatExistencia;
  QString FormatEnteros = QStringLiteral("%16.0N");
  std::vector<std::string> ListaFormulas;
  int ActualTipoFormula = 0;
  QStringList LocalFileListaName;
  bool InsideReporte = false;
  int RealTotalItems = 0;
  std::vector<TFormulaTotal> ListaTotalFormulas;
  // The line being printed: its 1-based position in ArrayItems (0 before
  // the first line).
  int PosItem = 0;
  // A dispatch guide's detail lines and the one being printed (0-based).
  std::vector<TNodoDetalleGuiaDespacho> ListaPartesLoadGuia;
  int ActualIndexGDespacho = 0;
  // The accounting line being printed (bank and payable documents); none
  // outside such a band.
  const TKelvoRegCuentas* NodoCuentas = nullptr;
  // What the band being printed shows beside its line: the merged sizes
  // ("S:2-M:3"), the serials of a serial band ("SN1-SN2") and the part of a
  // composite line.
  QString ListaDeTallas;
  QString StringSeriales;
  const TNodosCompuestos* NodoCompuesto = nullptr;
  // Group, index and sub-index of the last value component met in the band
  // being filled (field components read them).
  int Identipo = 0;
  int IdenPos = 0;
  int IdenTipoD = 0;
  // The charges of the authorised person being printed and their total.
  std::array<TRegCargos, 30> NodoCargos;
  double TotalCargos = 0;
  // The cost record of the line being printed; CostosHasLoad is cleared
  // for every new line.
  RegCostos CostosProducto;
  bool CostosHasLoad = false;
  // A worksheet line's unit cost and units per package (GetCostos), its
  // theoretical stock in units and retail units, and the line (PosItem)
  // whose count difference is already in the header's TotalCosto.
  Currency CostoReal;
  Currency CapacidadReal = Currency::FromInteger(1);
  Currency OldExist;
  Currency OldExistDetallada;
  int TotalCostoLinea = 0;
  // The withholding the sales header variables print (1 at every pass).
  int IxActRetencion = 1;
  RegVariablesInv RegOtros;
  // The table a table-driven layout reads (FromFileUpdate), while a pass runs.
  nuxtor::TNUXTORTable* TableAjuste = nullptr;
  // The VAT book a book kind (25, 26) prints: its rows walk the row band
  // (PrinterFromQuery). Not owned; none for other kinds.
  TVatBook* LibroIVA = nullptr;

  // The confirmation page applies (ConfirmPrint or MakePausa, not
  // suppressed), and what it starts with.
  bool NeedsConfirmation() const { return needs_confirmation_; }
  int InitialCopies() const;

  // The per-job state of a unit that keeps its own (bar-code drawings,
  // label slots, master-field lists): made on first use, released with the
  // job. T must be default-constructible.
  template <class T>
  T& Extension() {
    std::shared_ptr<void>& slot = extensions_[std::type_index(typeid(T))];
    if (!slot) slot = std::make_shared<T>();
    return *static_cast<T*>(slot.get());
  }
  // The state when it has been made, else nullptr.
  template <class T>
  T* FindExtension() const {
    const auto found = extensions_.find(std::type_index(typeid(T)));
    return found == extensions_.end() ? nullptr : static_cast<T*>(found->second.get());
  }

  // ---- Seams.
  // Sends a job to a printer; the catalogue's PrintPages when unset.
  std::function<void(const PreparedPages& pages, const QString& printer, const QString& document_name, int copies)>
      PrintSink;
  // A warning for the user that does not stop the job ("El archivo no
  // puede ser grabado."); none shown when unset.
  std::function<void(const QString& text)> Warn;
  // Called between bands of a long pass, so the window stays responsive.
  std::function<void()> Pump;
  // Runs once when the job is done or abandoned (DisposeResource).
  std::function<void()> OnDispose;
  // The printer list; the program's catalogue when unset.
  TPrinterCatalogue* Catalogue = nullptr;
  // The measurer of the passes; the font measurer when unset.
  const TextMeasurer* Measurer = nullptr;

  // ---- Operations.
  // The format's conditions hold (true without condition lines). Errors
  // while reading or computing leave the result as it stood.
  bool OkCondicionales();
  // The value of one condition expression: characters 3 and 4 name a
  // header variable of the kind. Raises std::invalid_argument when they are
  // not a two-digit number.
  double GetMontoCondicional(const std::string& expression);

  // The job: loads the layout, runs its passes, disposes. Errors are kept
  // in ErrorPrintMsg (OkImpresion false), never raised. Runs once; later
  // calls do nothing.
  void Run();
  // As Run with the copies the confirmation page gives: 0 ends the job
  // without printing; above 0 replaces NCopias for the job. `printer`
  // becomes the format's PrinterName.
  void RunConfirmed(int copies, const QString& printer);
  // "&Cancelar" on the confirmation page.
  void CancelConfirmation();
  // The user cancelled the running print (B_CancelarPrint002).
  void CancelPrinting();

  // The copies logic over the loaded layout. Raises on error.
  void LoadAndPrint();
  // Opens and closes the source tables of the kind.
  void ActiveFileOperation();
  void DeActiveFileOperation();
  // The kind's formula list, once per job (a pass loads it when the layout
  // shows formula values, the list's only readers).
  void LoadVariablesFormulas();
  // The formula list's file name for a kind ("VIMP_VENTASF") and its family.
  static QString FormulaListName(int kind, int* family = nullptr);

  // The printer the report prints on.
  const QString& ReportPrinter() const { return report_printer_; }
  // Sets the report's printer from the format (no dialog).
  void AssignPrinterDefault();
  void PrinterSetupKelvo();
  // Whether a listed printer's name begins with a format's printer name,
  // both upper-cased without blanks and punctuation.
  static bool PrinterMatches(const QString& printer, const QString& printer_name);

  // The document's file name: the kind's menu title and the number
  // (printing/export.h), sanitised ("FACTURAS00000041").
  QString GetDocumentoName() const;
  // Writes the document's file for an output code (printing/export.h);
  // returns its path (empty when the code writes nothing, or the saved
  // pages of code 7 could not be written: the user is warned and the job
  // goes on). Raises when another file cannot be written.
  QString ExportReport(int code, const QString& name);
  void EnviarCorreo(const QString& folder, const QString& name, const QString& file);

  // The runner while the layout is loaded (band binders reach it).
  ReportRunner* Runner() { return runner_.get(); }
  // The source tables' owner (none for a document rendered from a fixture).
  TKelvoDataModules* Data() const { return data_; }

  // ---- Report events.
  void QuickReportBeforePrint();
  void QuickReportAfterPrint(int page_count);
  void QuickReportStartPage();
  // 0 saves the lines' quantities, 1 restores them.
  void InitBandaTallas(int mode);

 private:
  struct SavedNCopias;

  PreparedPages RunPass(ReportRunner::Mode mode);
  void SendToPrinter(const PreparedPages& pages, int copies);
  void ExportAndMail(bool mail);
  void Preview();
  void OpenSource(nuxtor::TNUXTORTable& target, const std::string& table, bool inventory_table);
  void PositionSources();
  void DisposeResource();
  void Fail(const QString& message);

  PrintJobOptions options_;
  TKelvoDataModules* data_;
  bool needs_confirmation_ = false;
  std::unique_ptr<TDocumentEntries> private_items_;
  std::unique_ptr<FontTextMeasurer> own_measurer_;
  std::unique_ptr<ReportRunner> runner_;
  std::unique_ptr<nuxtor::TNUXTORTable> table_ajuste_;
  QString report_printer_;
  int report_copies_ = 1;
  bool first_pass_done_ = false;  // ListaLotesTallas exists
  bool formulas_loaded_ = false;
  bool uses_formulas_ = false;  // the layout shows formula values
  bool disposed_ = false;
  bool ran_ = false;
  bool exported_ = false;  // the job's file is written (and mailed)
  std::unordered_map<std::type_index, std::shared_ptr<void>> extensions_;
};
