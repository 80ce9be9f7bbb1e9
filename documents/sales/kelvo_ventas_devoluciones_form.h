// TKelvoVentasDevolucionesForm: the window of customer returns,
// "Devoluciones " (kind 12, counter "NO_DEVOLUCION"), a thin leaf of the
// sales entry window. It loads invoices and returns, recomputes the prices
// of a loaded source by its own rule (TRecalculoDevolucion), asks the
// supervisor's key for a second return of one origin, and "Totalizar" runs
// TTotalizeFlow over the totals window: the return is posted in one
// engine transaction with its payment references and the pending delivery
// it takes off its source invoices' lines, then printed (on a fiscal
// station as a fiscal return receipt).
//
// The earlier returns of the origin that the key check saw are counted
// again inside the posting's transaction: a return of the same origin that
// another station posted since then refuses this one ("El documento ya ha
// sido devuelto en Fecha : …, clave requerida."), nothing written, so
// that the next "Totalizar" asks the key for it.
//
// A source of a closed period is outside the data database: its pending
// quantity is lowered right after the commit, in a transaction of its own
// there; when that fails the clerk is warned and the return stands.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "documents/sales/devolucion_rules.h"
#include "documents/sales/kelvo_ventas_documento_form.h"

// Registers the return window under "TKelvoVentasDevolucionesForm".
void RegisterVentasDevolucionesForm(TKelvoDataModules& modules);

class TKelvoVentasDevolucionesForm : public TKelvoVentasDocumentoForm {
  Q_OBJECT

 public:
  explicit TKelvoVentasDevolucionesForm(TKelvoDataModules& modules, QWidget* parent = nullptr);

  // Every return needs the supervisor's key (30th special flag).
  bool ActivarClaveDevolucion = false;

  void FormCreate() override;
  bool NoShowModule(bool argument) override;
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

  int32_t StatusPosteo() const override { return 1; }
  bool CadenaEnTotales() const override { return true; }
  bool SoloTotalPermitido() const override { return true; }
  bool OkDocumento() override { return OkPasswordOperacion(); }
  // The current period's source lines lowered with the return's rows.
  void PasosDelPosteo(std::vector<std::function<void(PostingRun&)>>& steps) override;
  void Posteado() override { RebajarPendientesHistoria(); }
  void NoPosteado() override { historia_.clear(); }

  // Lowers the pending delivery of the closed periods' source lines, each
  // period in its own transaction; warns for each that fails.
  void RebajarPendientesHistoria();

 private:
  bool return_created_ = false;
  // The closed periods' lines of the posting under way.
  std::vector<TPendienteDevuelto> historia_;
  // What the last key check saw: the origin and how many final returns it
  // had (none when the check looked at no earlier return).
  struct TChequeoPrevio {
    std::string Origen;
    int Cuantas = 0;
  };
  std::optional<TChequeoPrevio> chequeo_;
};
