// TKelvoSolicitudCotizacionForm: the quotation request (kind 31, counter
// "NO_SOLCOTIZA"): products, usually the lines of pending requisitions,
// and the suppliers asked to quote them, chosen on the totals window's
// supplier page. It is entered and stored as a requisition (status 4); its
// header keeps the supplier list and the source requisitions
// (supplier_list_text.h), and it prints one copy per supplier, each with
// the items that supplier carries.
//
// The source requisitions are marked taken (FTI_FCTDCUOTA 1) inside the
// request's own posting: a posting that fails or is abandoned leaves them
// free for processing.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "documents/purchases/kelvo_requisicion_form.h"

// "La transacción ya ha sido procesada con anterioridad."
inline constexpr const char* kYaProcesada = "La transacción ya ha sido procesada con anterioridad.";

// Registers the window under "TKelvoSolicitudCotizacionForm".
void RegisterSolicitudCotizacionForm(TKelvoDataModules& modules);

class TKelvoSolicitudCotizacionForm : public TKelvoRequisicionForm {
  Q_OBJECT

 public:
  explicit TKelvoSolicitudCotizacionForm(TKelvoDataModules& modules, QWidget* parent = nullptr);

  // The distinct numbers of the requisitions whose lines are in the
  // request, in the order they were met.
  std::vector<std::string> LocalTString;
  // Their header keys: marked taken when the request posts.
  std::set<int32_t> RequisicionesOrigen;

  void FormCreate() override;
  // Collects the source requisitions, then merges the lines (the merge
  // loses the lines' origins).
  void B_ConsolidarClick() override;
  // The supplier list and the requisition numbers into the header.
  void FillOtrosEncabezado(RegEncOperacion& header) override;
  // First print (`reprint` false): the ticked suppliers of the totals
  // window (1 without one); reprint: the suppliers of the stored text.
  int32_t GetCopyFormatos(bool reprint, const ArrayDetalle& address) override;
  // The supplier of copy `copy`, its lines marked EsCuota: all of them for
  // a supplier added by hand, else those the supplier carries.
  std::string InitDataProveedores(int32_t copy, const ArrayDetalle& address) override;
  // Refuses a requisition a quotation request has taken (still in transit).
  bool OkParametrosTransaccion(int autoincrement) override;
  // Refuses suppliers that do not fit the header, with kListaProveedoresExcede.
  bool OkProveedoresSolicitud(const std::vector<std::string>& codes) override;
  void CleanTransaccion() override;
  // Marks the source requisitions inside the posting.
  void InitVariablesParticulares(PostingRun& run) override;

 protected:
  void showEvent(QShowEvent* event) override;
  std::string MenuEntry() const override { return "Menu_SolicitarCotizacion"; }

 private:
  // The ticked suppliers' codes on the totals window (none without it).
  std::vector<std::string> ProveedoresMarcados() const;
  // LocalTString with the numbers of the lines not collected yet.
  std::vector<std::string> NumerosConLineas() const;
  bool solicitud_created_ = false;
  bool solicitud_shown_ = false;
};
