// The product information window as a document window uses it: a look-up
// over the product table that also answers the titles of product fields.
// The inquiry area builds the product leaf; until it lands the stand-in
// below browses the products with the record browser (through the shell's
// record chooser) and answers titles from the product field dictionary.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/money.h"

class QWidget;
class TKelvoDataModules;
namespace nuxtor {
class TNUXTORTable;
}

class IProductInfoWindow {
 public:
  virtual ~IProductInfoWindow() = default;
  // Preparation hook; false when the window cannot be used.
  virtual bool Prepare(nuxtor::TNUXTORTable& persistent, nuxtor::TNUXTORTable& source) = 0;
  virtual void Dispose() = 0;
  // The title listed for a product field: mode 0 its title, 2 its title
  // prefixed with its five-digit width, 3 its width as text.
  virtual std::string FindTitleInfo(const std::string& field, int mode) = 0;
  // Whether the detail menu has an entry with this tag.
  virtual bool SearchInDetalle(int tag) = 0;
  // Shows the chooser; the chosen code, empty when none.
  virtual std::string Choose(QWidget* owner, const std::string& title) = 0;
  // The detail window of the product `code`.
  virtual void ShowDetalleItem(const std::string& code) = 0;
  // The warehouse whose stock the window shows (DepositoActivoInfo), as text.
  virtual void SetDepositoActivoInfo(const std::string& warehouse) { (void)warehouse; }
  // A supplier document in a foreign currency: the browser may show its
  // costs in that currency (`imported`), at `factor`, of currency `currency`.
  virtual void SetMonedaImportada(bool imported, Currency factor, const std::string& currency) {
    (void)imported, (void)factor, (void)currency;
  }
};

// Field titles of the product dictionary as the stand-in answers them
// (FS_TITULO without its colon; FS_LONGITUD), else the defaults of the
// product fields.
std::string ProductFieldTitle(TKelvoDataModules& modules, const std::string& field, int mode);

// The stand-in over the shell's browser.
std::unique_ptr<IProductInfoWindow> CreateProductInfoStandIn(TKelvoDataModules& modules);

// The product leaf installs its help instance here; without a factory the
// document windows get the stand-in.
using TProductInfoWindowFactory = std::function<std::unique_ptr<IProductInfoWindow>(TKelvoDataModules& modules)>;
void SetProductInfoWindowFactory(TProductInfoWindowFactory factory);
// The installed window, else the stand-in.
std::unique_ptr<IProductInfoWindow> CreateProductInfoWindow(TKelvoDataModules& modules);
