// TKelvoInfoProvInv: the product screen's window of the product's supplier
// links, a record browser over the product's type-0 rows of Sprovinvent
// (one column per link field, the supplier and currency shown by their
// descriptions) with two tool buttons: "&Borrar" deletes the selected link
// at once, "&Incluir" opens the link editor, whose links are inserted when
// the product is saved.
//
// Invariants:
//  1. The window reads and deletes through a table component of its own:
//     the data module's Sprovinvent (written by the product's save) keeps
//     its index, range and filter.
//  2. Deleting the last listed link closes the window.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QIcon>

#include "core/money.h"
#include "core/widgets/new_control.h"
#include "core/browser/info_form.h"

class QToolButton;
class TKelvoDataModules;

class TKelvoInfoProvInv : public TKelvoInfoForm {
  Q_OBJECT

 public:
  explicit TKelvoInfoProvInv(TKelvoDataModules& modules, QWidget* parent = nullptr);
  ~TKelvoInfoProvInv() override;

  // --- Set by the caller before ShowLinks.
  std::string ProductCode;
  std::string ProductTitle;  // the product's title text
  bool HideCostos = false;   // no cost column
  // The inquiry of a sale's price adjustment: no tool buttons, and the
  // last cost column titled as that inquiry titles it.
  bool SoloConsulta = false;
  // Every row of the product, whatever its FTP_TIPO (the product browser's
  // supplier purchases); otherwise its own links only.
  bool TodosLosTipos = false;
  // Opens the link editor (IncludeNuevosProveedores).
  std::function<void()> IncludeNew;

  // The product's links, modally; false (nothing shown) when it has none.
  bool ShowLinks();
  // Loads the rows without showing the window (ShowLinks less the exec).
  bool Prepare();

  // The links' column descriptors (BuildCampus), in table order.
  const std::vector<TNewControl>& Columns() const { return columns_; }
  void BorrarOperacion();
  void IncludeNuevosProveedores();

  void RefrescarDisplay() override;
  void LoadImageListFromResource() override;
  void LoadOthersButtons(QWidget* window, QToolBar* tool_bar, bool lookup) override;

  QToolButton* Boton_Borrar = nullptr;
  QToolButton* Boton_Incluir = nullptr;

 private:
  void BuildCampus(int kind, const std::string& field, const std::string& title, const std::string& table = {},
                   const std::string& key = {}, const std::string& shown = {});
  void Reload();

  TKelvoDataModules& modules_;
  std::unique_ptr<nuxtor::TNUXTORTable> links_;
  std::vector<std::unique_ptr<nuxtor::TNUXTORTable>> lookups_;
  std::vector<TNewControl> columns_;
  std::vector<QIcon> images_;
};

// Whether the product has links of its own (type 0) in Sprovinvent.
bool ProductHasLinks(TKelvoDataModules& modules, const std::string& product);
// The exchange factor (FM_FACTOR) of currency `code` in Smoneda; false when
// it is not there.
bool CurrencyFactor(TKelvoDataModules& modules, const std::string& code, Currency& factor);
