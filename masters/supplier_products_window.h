// TKelvoInfoProvInvProveedor: the products bought from one supplier (its
// Sprovinvent links), a leaf of the record browser opened by the supplier
// screen. It lists the links on FTP_KEYLOAD limited to the supplier (a
// typed text narrows it to the products from that text to the last one
// beginning with its first letter), deletes a link at once ("Boton_Borrar",
// the window closing when none is left) and adds links through the
// supplier screen's links editor ("Boton_Incluir").
//
// Run leaves the links table as it found it (index, range, filter, field
// visibility) on every path, and closes the window's own lookup tables.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/browser/info_form.h"

namespace nuxtor {
class TNUXTORTable;
}

struct TSupplierProductsContext {
  std::string Supplier;                           // the supplier's code
  std::string Title;                              // the window's title source
  std::string InventoryCaption;                   // the products column's title
  std::string CurrencyCaption;                    // the currency column's title
  bool Monedas = false;                           // currency columns (ManageMonedas)
  nuxtor::TNUXTORTable* Links = nullptr;          // Sprovinvent, open
  // Opens a private table of the data folder (the lookup columns').
  std::function<std::unique_ptr<nuxtor::TNUXTORTable>(const std::string& name)> OpenTable;
  std::function<void()> Include;                  // the links editor
  // The supplier browser's inquiry: no "&Borrar" and no "&Incluir".
  bool SoloConsulta = false;
};

class TKelvoInfoProvInvProveedor : public TKelvoInfoForm {
  Q_OBJECT

 public:
  TKelvoInfoProvInvProveedor(QWidget* parent, TSupplierProductsContext context);
  ~TKelvoInfoProvInvProveedor() override;

  // Steps 3-5: filters and ranges the links, shows the window modally when
  // the supplier has a link; false when it has none.
  bool Run();

  void ApplyPrefijosAbstractos() override;
  void LoadImageListFromResource() override;
  void LoadOthersButtons(QWidget* window, QToolBar* tool_bar, bool lookup) override;
  // Deletes the selected link after the user confirms it.
  void BorrarOperacion();
  void IncludeNuevosProductos();

  std::vector<TNewControl> Columns;
  QToolButton* BotonBorrar = nullptr;
  QToolButton* BotonIncluir = nullptr;
  std::array<int, 5> IconPositions{};

 private:
  void BuildColumns();
  TSupplierProductsContext context_;
  std::vector<std::unique_ptr<nuxtor::TNUXTORTable>> lookups_;
};
