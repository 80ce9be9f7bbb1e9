// The operation-kind filter without its window: which document kinds and
// statuses a movement report covers, the other rows and when each shows,
// and what the owner reads out.
//
// The fifteen kind boxes follow the user's menu: a box whose entry is
// hidden is hidden and unticked, and only "Marcar Todas" on its group
// ticks it again. The destination, classification, local-currency and tax
// options count as ticked only while shown. Clearing the user or the
// cost-centre box clears its key too (a key left behind would filter on a
// choice the user no longer sees).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/live_menu.h"

enum TOperationGroup { kOperacionesInventario = 1, kOperacionesCompras = 2, kOperacionesVentas = 3 };

// One kind box in the window's order.
struct TOperationKindBox {
  const char* Name;        // the check box
  const char* Caption;     // its design caption
  bool Default;            // ticked by default
  int Kind;                // TOpInventario
  const char* MenuItem;    // the menu entry it follows
  TOperationGroup Group;
};
const std::array<TOperationKindBox, 15>& OperationKindBoxes();

struct TOperationKindReadOut {
  std::string Operaciones;  // 15 digits in the block's order
  std::string Status;       // Pendientes, Tránsito, Procesadas, Anuladas
  std::string Origen, Documento, ClienteCaption, Cliente;
  std::string Clasificacion, CodeClasificacion;  // with the classification ticked
  std::string Usuario, KeyUsuario;               // a user chosen
  std::string Centro, KeyCentro;
  bool Destino = false, ConClasificacion = false, Monedas = false, Impuestos = false;
};

class TOperationKindFilterModel {
 public:
  using TMenuLookup = std::function<std::optional<TLiveMenuItem>(const std::string&)>;

  struct TBox {
    std::string Caption;
    bool Shown = true;
    bool Ticked = false;
  };
  TOperationKindFilterModel();

  // The first showing: captions and visibility from the menu (the live
  // menu when `menu` is empty).
  void Layout(const TMenuLookup& menu = {});
  bool GroupShown(TOperationGroup group) const;
  std::string GroupCaption(TOperationGroup group) const;
  // "Marcar Todas" (true) / "Desmarcar Todas" (false): hidden boxes too.
  void MarkGroup(TOperationGroup group, bool tick);

  // Set by the owner and the report filter.
  bool IncludeCentrosDeCosto = false;
  bool ActivarDestino = false;
  bool ActivarMonedas = false;
  // What the company and the session hold.
  bool HasClasificaciones = false;
  bool HasUser = true;            // a user is logged in
  bool AccountingExists = false;  // the accounting program's account table
  bool TaxActive = false;
  bool ManageMonedas = false;

  bool ClasificacionShown() const { return HasClasificaciones; }
  bool UsuarioShown() const { return HasUser; }
  bool CentroShown() const { return IncludeCentrosDeCosto && AccountingExists; }
  bool ImpuestosShown() const { return TaxActive; }
  bool DestinoShown() const;
  bool DestinoEnabled() const;  // only while "Transferencias" is ticked
  bool MonedasShown() const { return ManageMonedas && ActivarMonedas; }

  std::array<TBox, 15> Boxes;                     // in OperationKindBoxes() order
  std::array<bool, 4> Status{false, false, true, false};  // Pendientes, Tránsito, Procesadas, Anuladas
  std::string ClienteCaption = "Clientes :";
  std::string Cliente, Documento, Origen;
  std::string Clasificacion, ClasificacionCode;
  std::string Usuario, KeyUsuario;
  std::string Centro, KeyCentro;
  bool CheckDestino = false, CheckClasificacion = false, CheckMonedas = true, CheckImpuestos = false;

  void ChooseUsuario(const std::string& name, const std::string& key);
  void ClearUsuario();
  void ChooseCentro(const std::string& text, const std::string& key);
  void ClearCentro();

  TOperationKindReadOut ReadOut() const;
};
