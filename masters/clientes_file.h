// TClientesFile: the customer master screen ("Sclientes"), a leaf of the
// master-file window. Around the customer row it keeps the customer's
// running-totals row of SFixed ("9"), its prompt-payment discount table
// (the BLOB FC_DESCUENTOPRONTOPAGO, TKelvoDescuentosClientes), and reaches
// its agreements, authorised persons, automatic charges and price history
// through the interfaces of customer_editors.h; it prints the customer
// labels (document kind 22) and removes every companion row with the
// customer.
//
// The save and the delete each run in the framework's one transaction
// (SaveTables names every table they write, all through the data database):
// from MoveInsideData to the end of MoveDataParticular, and from
// DeleteFixPart to the customer row's delete. Nothing modal runs inside:
// message 69 (the totals were changed meanwhile by a posting), the new
// code, the labels and picture moves come after the commit. A save rolled
// back keeps the mode, the typed values and every editor's lists.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <QString>

#include "core/print_formats.h"
#include "masters/customer_editors.h"
#include "masters/customer_store.h"
#include "masters/main_form_files.h"

class TKelvoDescuentosClientes;
class TKelvoInfoClieInv;
class TKelvoDataModules;

// What the customer screen hands the print engine for one label format.
struct TCustomerLabelRequest {
  std::string OutFiltro;        // the customer's code
  int NSalidaDisco = 0;
  int NumTotEtiquetas = 1;
  int SourceOpePrint = 22;      // customer labels
  std::string Autorizado;       // FormatEnc.Total_Autorizado
  std::string FromFileName = "Sclientes";
  bool Flag = false;            // leaves the format's copies and printer
  const RegLoadFormatos* Format = nullptr;
};

class TClientesFile : public TKelvoMainFormFiles {
  Q_OBJECT
  Q_PROPERTY(bool InsideComprasVenta MEMBER InsideComprasVenta)
  Q_PROPERTY(bool AutoIncludeOp MEMBER AutoIncludeOp)

 public:
  std::string LeafClassName() const override { return "TKelvoInfoClientesForm"; }
  explicit TClientesFile(TKelvoDataModules& modules, QWidget* parent = nullptr);
  ~TClientesFile() override;
  void FormCreate() override;

  // --- Fields ---
  int LenCode = 10;
  // The companions' editors (tests put fakes in before AfterCreate).
  TCustomerEditors Editors;
  // The discount editor, this screen's own instance.
  std::unique_ptr<TKelvoDescuentosClientes> KelvoDescuentosClientes;
  // The label formats of document kind 22.
  std::unique_ptr<TListaFormatos> ListaFormatos;
  // The print engine for one label: "" when it printed, else its error.
  std::function<std::string(QWidget* owner, const TCustomerLabelRequest& request)> PrintLabel;

  // --- The framework's operations ---
  bool OkAllowDelete(uint8_t flag) override;
  bool OkIncluir() override;
  void ToolButton1Click(QObject* sender) override;
  // The customer's price history window (tag 17); false when it has none.
  bool ShowProductos();
  TKelvoInfoClieInv* HelpProducts = nullptr;  // the open history window
  bool ActivarEstad = false;                  // its statistics offered
  bool ChequeoEspecial(TNewControl& entry) override;
  bool EnabledAutoCode(TNewControl& entry) override;
  std::string GetTitleEstadisticas(uint8_t index) override;
  std::string AssignNameAutorizado(int image, const std::string& text) override;
  bool TieneAutoCode() override;
  bool DeleteOtros(uint8_t flag) override;
  // (Modulo, Flag, Autorizado, Force): true when no format was printed.
  bool ImprimirEtiquetasRegistro(uint8_t modulo, uint8_t flag, const std::string& autorizado, int force) override;
  void SaveCommitted() override;
  void SaveRolledBack() override;
  // Prints the customer (or, with `persons`, the authorised-person) label
  // formats for new records, or all of them with `force`; true when none
  // was printed.
  bool PrintLabelFormats(bool persons, const std::string& customer, const std::string& person, bool flag, bool force);
  int GetOrigenMensaje(std::string& origin) override;
  bool VerifyRUC() override;
  void MoveInsideData() override;
  void AfterCreate() override;
  void GrabarRegistro() override;
  void MoveDataU(bool import, bool full) override;
  void ActivarPasarRif() override;
  void MoveDataParticular() override;
  void CancelarOtros() override;
  void ActiveLookUpCombo(TNewControl& entry) override;
  void DeleteFixPart() override;
  void ImprimirRegistro() override;
  std::string GetActiveCode() override;
  void GetDataEstadisticas(const std::string& code) override;
  std::vector<nuxtor::TNUXTORTable*> SaveTables() override;
  void ProcesarRifTercero(const QString& text) override;
  void BorrarRegistros() override;

  // The default-price list from the six price names.
  void ArrangePreciosDeVenta();
  // The customer's store over the tables of this screen.
  TCustomerStore Store();
  // ActivePanelBorrar: the progress panel for a step of `count` rows,
  // visible only above ten.
  void ActivePanelBorrar(int count);
  // The history query dialog for this customer.
  void ActivarHistoricos();

 private:
  TNewControl* Entry(const std::string& field);
  std::string ControlText(const std::string& field);
  std::string Label(const std::string& field);
  std::string BranchPrefix() const;
  TCustomerEditorContext Context(const std::string& caption);
  void ShowDescuentos();
  void LoadChequesDevueltos();

  // Own components over tables the data modules keep elsewhere or not at
  // all: this period's withholdings, the detail rows and the cut dates.
  std::unique_ptr<nuxtor::TNUXTORTable> retenciones_;
  std::unique_ptr<nuxtor::TNUXTORTable> detalle_;
  std::unique_ptr<nuxtor::TNUXTORTable> cortes_;
  std::unique_ptr<nuxtor::TNUXTORTable> receivables_;
  TFixedSnapshot fixed_snapshot_;
  bool totals_changed_ = false;  // message 69 after the commit
  std::vector<std::string> person_pictures_;  // deleted after the commit
  std::string deleting_code_;
};

// Registers the screen with the window factory (menu tag 4).
// REQUIRES: `modules` outlives the registration.
void RegisterClientesFile(TKelvoDataModules& modules);
