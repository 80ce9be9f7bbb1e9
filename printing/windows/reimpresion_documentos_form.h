// TKelvoReimpresionDocumentosForm ("Reimpresión"): stored documents of one
// family chosen by filters and printed again with their kind's stored
// formats. The main menu's three "Reimpresiones" entries open it with
// SourceOperacion 0 purchases, 1 sales, 2 banks. The filters live in a
// ReprintSelection (TFiltrosBanco in the banks mode), the runs in a
// ReprintRun and a BankReprintRun; the window only shows them. A sale may
// be mailed to the address the e-mail box gives; the window's command 410
// "Configurar Correos" opens the user's mail account. On a station with a
// fiscal printer the sales mode offers "Como Documento Fiscal" for one
// processed invoice or return (printing/reprint_fiscal.h).
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/shell/document_browser.h"
#include "core/widgets/eform.h"
#include "printing/bank_reprint.h"
#include "printing/reprint_fiscal.h"
#include "printing/reprint_run.h"
#include "printing/reprint_selection.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolButton;
class TKelvoDataModules;
class TKelvoDateEdit;
namespace nuxtor {
class TNUXTORTable;
}

class TKelvoReimpresionDocumentosForm : public TEForm {
  Q_OBJECT
  Q_PROPERTY(int SourceOperacion READ GetSourceOperacion WRITE SetSourceOperacion)

 public:
  TKelvoReimpresionDocumentosForm(TKelvoDataModules& data, QWidget* owner = nullptr);
  ~TKelvoReimpresionDocumentosForm() override;

  int GetSourceOperacion() const { return selection_.Mode; }
  void SetSourceOperacion(int mode) { selection_.Mode = mode; }

  QComboBox* DbTipo = nullptr;
  QComboBox* DbStatus = nullptr;
  QLabel* LabelCliente = nullptr;
  QLineEdit* EditCliente = nullptr;
  QLabel* Label4 = nullptr;
  QLineEdit* EditDesde = nullptr;
  QLineEdit* EditHasta = nullptr;
  QLineEdit* EditUsuario = nullptr;
  TKelvoDateEdit* FechaDesde = nullptr;
  TKelvoDateEdit* FechaHasta = nullptr;
  QLabel* LabelSerie = nullptr;
  QComboBox* EditSerie = nullptr;
  QLabel* LabelBeneficiario = nullptr;
  QLineEdit* EditBeneficiario = nullptr;
  QLabel* LabelNameBeneficiario = nullptr;
  QLabel* LabelEmail = nullptr;
  QComboBox* ComboEmail = nullptr;
  QLabel* LabelTipoImpresion = nullptr;
  QComboBox* DbTipoImpresion = nullptr;
  QToolButton* B_Desde = nullptr;
  QToolButton* B_Hasta = nullptr;
  QToolButton* B_Cliente = nullptr;
  QToolButton* B_Usuario = nullptr;
  QToolButton* B_Beneficiario = nullptr;
  QPushButton* B_Iniciar015 = nullptr;
  QPushButton* B_Salir005 = nullptr;
  QProgressBar* qzMeter = nullptr;

  bool ContabInstall = false;

  // The dispatcher of the look-up and command buttons by tag.
  void B_Iniciar015Click(int tag);
  // The filters as the run takes them.
  const ReprintSelection& Selection();
  // The banks mode's filters.
  TFiltrosBanco FiltrosBanco();
  // GetEmailDisponibles: where a document of `customer` is mailed (empty:
  // printed); a valid typed address joins the box's list.
  std::string GetEmailDisponibles(const std::string& customer);

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool FormEventFilter(QObject* watched, QEvent* event) override;
  void LoadConfigInfo() override;
  void ConfigurarEmail() override;

 private:
  void FormShow();
  void DbTipoChange();
  // ReviewStatusFiscal: the fiscal option enabled for the current filters,
  // otherwise back on "Normal".
  void ReviewStatusFiscal();
  void LoadOperaciones(int which);
  void LoadMaestro();
  void LoadUsuarios();
  void PutDataDetalle(const std::string& code);
  void PutBeneficiario(const std::string& code);
  bool OkBancoSeleccionado();
  void LoadOperacionesBanco(int which);
  void LoadBeneficiarios();
  void ElaborarReimpresion();
  void ElaborarReimpresionBancos();
  ReprintRun::TOutcome ShowEngine(RegLoadFormatos& format, const ReprintRun::TFill& fill);
  bool BeneficiariosPropios() const;
  void CloseAreas();

  TKelvoDataModules& data_;
  ReprintSelection selection_;
  std::vector<std::string> status_entries_;
  std::unique_ptr<TReimpresionFiscal> fiscal_;  // set while the option shows
  bool areas_open_ = false;
  struct TArea {
    nuxtor::TNUXTORTable* Probe;
    std::function<void()> Open, Close;
  };
  std::vector<TArea> opened_;
};

// The browser of sales documents the "Desde"/"Hasta" look-ups open (the
// document framework's, installed by the program; `force_transito` shows
// the documents in transit). Without one the generic document browser is
// used. A test's replacement of the sales browser (SetSalesDocumentBrowser)
// comes first.
using TReprintSalesBrowser =
    std::function<TDocumentBrowserResult(QWidget* owner, const TDocumentBrowserRequest& request, bool force_transito)>;
void SetReprintSalesBrowser(TReprintSalesBrowser browser);

// Registers the window with the window factory (subsystem 9).
void RegisterReimpresionDocumentosForm(TKelvoDataModules& data);
