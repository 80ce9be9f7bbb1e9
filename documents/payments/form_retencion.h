// TFormRetencion, "Retenciones": the withholding vouchers of the document
// being paid (every withholding but the value-added-tax one), a thin view
// over WithholdingVoucherSet (the ten entries and their pages) and
// WithholdingCandidates (the vouchers generated from the withholding
// tables). The caller keeps one instance while it lives: pages, entries and
// candidates survive from one showing to the next.
//
// The page tabs sit at the bottom of the entry panel and show only with
// more than one page; the window grows by their height when they appear.
// The candidate panel lies over the window at (5, 155) while it is open.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "documents/payments/form_descuentos.h"
#include "documents/payments/withholding_candidates.h"
#include "documents/payments/withholding_vouchers.h"

class QLabel;
class QTabBar;
class QTreeWidget;

class TFormRetencion : public TFormDescuentos {
  Q_OBJECT

 public:
  explicit TFormRetencion(TKelvoDataModules& modules, QWidget* parent = nullptr);
  ~TFormRetencion() override;

  WithholdingVoucherSet Vouchers;
  WithholdingCandidates& Candidates() { return *candidates_; }

  // ---- Set by the caller (see the payment window).
  void SetBasePrincipal(Currency base) { Vouchers.BasePrincipal = base; }
  void SetRealBaseRetencion(Currency base) { candidates_->RealBaseRetencion = base; }
  void SetFactorRetencion(Currency factor) { candidates_->FactorRetencion = factor; }
  void SetAplicarFileRetenciones(int32_t code) { candidates_->AplicarFileRetenciones = code; }
  std::string LocalCodeRetencion;
  bool OkIncRetencion = false;
  bool FormaShowed = false;

  void InitForma() override;
  bool NoExistenRetencionesGeneradas();
  void CalcularRetencionesAutomaticas(const std::string& code);
  // Mode 0 applies the checked candidates, 1 closes the panel, 2 loads them
  // and opens it. False when mode 2 found none.
  bool GenerarRetencionesAutomaticas(int mode, const std::string& code, bool show_message);
  // The candidate panel's buttons (tag 0 "&Aceptar", 1 "&Cancelar").
  void B_OkRet001Click(QObject* sender);
  void HideMontosAdministrativo();
  Currency TotalEnRetenciones();
  bool SaveRetencion();
  // The voucher number of `entry` from its type's counter (posting's call).
  std::string UpdateCorrelativoRetencion(bool active, std::string_view default_text, const RegistroRetencion& entry,
                                         std::string_view suffix);

  void EditMontoDctoExit() override;
  // Closed without "Aceptar": the vouchers go back to what they were when
  // the window was shown.
  void done(int result) override;

  // Copies the panel's controls into the voucher set / the set into the window.
  void PullPanel();
  void PushPanel(bool focus);

  TKelvoNumberEdit *EditBase, *EditSustraendo;
  QLineEdit *EditTotal, *Edit_DocRetencion, *EditTotalRet;
  QPushButton *B_NumeroDoc, *B_Nueva, *B_Borrar, *B_Generar, *B_Anular;
  QTabBar* PageRetenciones;
  QFrame* PanelRetenciones;
  QTreeWidget* ListaRetenciones;
  QLabel* LTotal;
  QCheckBox* CheckCancel;
  QPushButton *B_OkRet001, *B_Cancel002;

 protected:
  void showEvent(QShowEvent* event) override;
  bool FormEventFilter(QObject* watched, QEvent* event) override;

 private:
  void PageChanged(int page);
  void FillCandidateList();
  void ShowCheckTotal();
  void SyncTabs();

  std::unique_ptr<WithholdingCandidates> candidates_;
  // The vouchers as they were shown: "&Nueva", a page change, "&Borrar",
  // "&Anular" and the candidates change the entries before "Aceptar", and
  // the caller's payment lines only follow an accepted window.
  std::optional<WithholdingVoucherSet> kept_;
  bool shown_once_ = false;
  bool pushing_ = false;
};
