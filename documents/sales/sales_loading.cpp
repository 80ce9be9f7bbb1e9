/*
 * Settles whether an earlier document may enter a sales window and what the document browser
 * offers. MatchTransaction is the path of a load: it rereads the header, lets EsConversion choose
 * between copy and conversion, applies the currency and origin checks, and ends with the warehouse
 * question. The state is held by reference, so each call sees the window's present values.
 */
#include "documents/sales/sales_loading.h"

#include "core/document_kinds.h"
#include "core/whole_number.h"

bool TSalesLoading::EsConversion(int32_t window_kind, const TCabeceraCarga& header) {
  // For other windows status 4 converts only across kinds, so an open order loaded into the order
  // window is a copy, while status 2 converts even within its own kind.
  if (window_kind == _DevVentas) return true;
  if (header.Status == 4 && header.Tipo != window_kind) return true;
  return header.Status == 2;
}

bool TSalesLoading::CheckMoneda(int mode, int32_t currency) {
  // Mode 0 demands the window's own currency and warns; any other mode is silent, accepts the
  // local currency and leaves foreign ones to ManageMonedas.
  if (mode == 0) {
    if (currency == state_.MonedaOperacion) return true;
    window_.Message(kMonedaDiferente, mtWarning);
    return false;
  }
  const std::optional<int32_t> local = WholeNumber<int32_t>(state_.CodigoMonedaLocal);
  if (!local || currency == *local) return true;
  return state_.ManageMonedas;
}

bool TSalesLoading::CheckOrigenTransaccion(const TCabeceraCarga& header) {
  if (state_.WindowKind != _NEntregaClientes || header.Tipo != _Apartados) return true;
  if (window_.AbonosApartado(header.Responsable, header.Documento) <= Currency()) return true;
  window_.Message(state_.LayawaysCaption + " que han recibido " + " abonos no pueden ser convertidos en " +
                      state_.WindowTitle,
                  mtWarning);
  return false;
}

bool TSalesLoading::MatchTransaction(int32_t sequence, int32_t source, int32_t target) {
  if (const std::optional<TCabeceraCarga> header = window_.Cabecera(sequence)) {
    if (!EsConversion(state_.WindowKind, *header)) {
      // A copy: the window's customer stays.
      if (!CheckMoneda(0, header->Moneda)) return false;
    } else {
      // Customer and currency must match the window only once it has lines. A failed mode 0 or
      // origin check shows its own message before kNoConcuerdan.
      const bool passes = CheckMoneda(1, header->Moneda) && CheckOrigenTransaccion(*header) &&
                          (!state_.HasItems || (state_.KeyCliente == header->Responsable && CheckMoneda(0, header->Moneda)));
      if (!passes) {
        window_.Message(kNoConcuerdan, mtWarning);
        return false;
      }
      // Taken only after the checks, so a document they refuse does not change the window's
      // customer.
      if (!window_.TomarCliente(header->Responsable, header->Moneda)) return false;
    }
  }
  return window_.Depositos(source, target);
}

bool TSalesLoading::EstaVencida(int32_t status, TDateTime due) {
  // A due date of 0 means none, and one equal to FechaSistema has not expired yet.
  const bool expired = status == 1 || (status == 4 && due != 0 && due < state_.FechaSistema);
  if (!expired) return false;
  window_.UsersMessage(78);
  // The supervisor is asked only when AllowPassWord is set; otherwise the prices count as expired.
  return !(state_.AllowPassWord && window_.Supervisor());
}

void TSalesLoading::OpcionesDeCarga(int32_t window_kind, bool load, bool all_allowed, const std::set<int>& available,
                                    const std::function<bool(const char* entry)>& entry_visible,
                                    TDocumentBrowserRequest& request) {
  CheckedType kinds;
  if (!load) {
    kinds.Include(window_kind);
  } else if (all_allowed) {
    for (int kind : available) kinds.Include(kind);
  } else {
    const std::pair<int, const char*> entries[] = {{_Presupuestos, "Menu_Presupuestos"},
                                                   {_Pedidos, "Menu_Pedidos"},
                                                   {_Ventas, "Menu_Facturas"},
                                                   {_DevVentas, "Menu_Devoluciones"},
                                                   {_NEntregaClientes, "Menu_NotasdeEntrega"},
                                                   {_Apartados, "Menu_Apartados"}};
    for (const auto& [kind, entry] : entries)
      if (entry_visible(entry)) kinds.Include(kind);
  }
  request.EnabledOpt = kinds;
  request.CheckedOpt = {window_kind};
  request.EnabledStatus = {1, 2, 4};
  request.CheckedStatus = {load ? 1 : 2};
  request.EnabledAll = load;
}

void TSalesLoading::LoadOperacionesForReprint(int32_t window_kind, CheckedType& kinds, CheckedType& statuses) {
  kinds = {window_kind};
  statuses = {window_kind == _Ventas || window_kind == _DevVentas ? 2 : 4};
}
