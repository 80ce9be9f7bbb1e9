// TKelvoVentasDevolucionesForm: the window of customer returns,
// "Devoluciones " (kind 12, counter "NO_DEVOLUCION"), a thin leaf of the
// sales entry window. It loads invoices and returns, recomputes the prices
// of a loaded source by its own rule (TRecalculoDevolucion), asks the
// supervisor's key for a second return of one origin, and "Totalizar" runs
// TSalesTotalizeFlow over the totals window: the return is posted in one
// engine transaction with its payment references and the pending delivery
// it takes off its source invoices' lines, then printed (on a fiscal
// station as a fiscal return receipt).
//
// A source of a closed period is outside the data database: its pending
// quantity is lowered right after the commit, in a transaction of its own
// there; when that fails the clerk is warned and the return stands.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "documents/sales/devolucion_rules.h"
#include "documents/sales/kelvo_ventas_form.h"

class TKelvoTotalVentasForm;
class TSalesTotalizeFlow;
class TDevolucionesTotalizar;

// Registers the return window under "TKelvoVentasDevolucionesForm".
void RegisterVentasDevolucionesForm(TKelvoDataModules& modules);

class TKelvoVentasDevolucionesForm : public TKelvoVentasForm {
  Q_OBJECT

 public:
  explicit TKelvoVentasDevolucionesForm(TKelvoDataModules& modules, QWidget* parent = nullptr);
  ~TKelvoVentasDevolucionesForm() override;

  // Every return needs the supervisor's key (30th special flag).
  bool ActivarClaveDevolucion = false;

  void FormCreate() override;
  bool NoShowModule(bool argument) override;
  void ActiveBotones() override;
  void InitDescuentosMaximos(Currency maximum) override;
  void AsignarOperacionesDisponibles(std::set<int>& kinds) override { kinds = {11, 12}; }
  void LoadOperacionesProcesadas(CheckedType& kinds, CheckedType& statuses) override {
    kinds = {11};
    statuses = {2};
  }
  bool EstaVencida(const RegUnicoOperacion& chosen) override;
  // The supervisor's key for every return, or for a second final return of
  // the origin in the totals window.
  bool OkPasswordOperacion() override;
  // The base totals, then the chain of every source marker ("FAC:" too).
  void UpdateStatusCosto() override;
  void PutVentanaDeTotalizacion(bool reopen, int autoincrement, const std::string& number) override;

  // ---- Totalling (ventas_devoluciones_totalizar.cpp).
  std::unique_ptr<TKelvoTotalVentasForm> Totales;
  void TotalizaLaTransaccion() override;
  void BuildEncabezado(RegEncOperacion& header, bool first_print = false);
  void LoadEncabezado(PostingRun& run, bool print_first) override;
  void InitVariablesParticulares(PostingRun& run) override;
  void CleanTransaccion() override;
  bool OkPagoAdicional(int32_t module);
  bool DatosFiscales(TFiscalSaleWindow& out) override;
  // The origin in the totals window (Edit_DocumentoOrigen), trimmed.
  std::string DocumentoOrigen() const;
  // Lowers the pending delivery of the closed periods' source lines, each
  // period in its own transaction; warns for each that fails.
  void RebajarPendientesHistoria();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  friend class TDevolucionesTotalizar;
  bool return_created_ = false;
  bool return_shown_ = false;
  std::unique_ptr<TDevolucionesTotalizar> totalizar_;
  std::unique_ptr<TSalesTotalizeFlow> flow_;
  bool posting_ = false;
  bool consumo_rechazado_ = false;
  std::string rechazo_;
  // The closed periods' lines of the posting under way.
  std::vector<TPendienteDevuelto> historia_;
  std::unique_ptr<TFiscalSaleWindow> fiscal_;  // the accepted totals' copy
};
