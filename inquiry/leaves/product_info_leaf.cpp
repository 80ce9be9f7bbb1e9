// The product leaf behind the document windows' product information window,
// and the registrations of the leaf.
#include <memory>

#include "core/shell/window_factory.h"
#include "documents/framework/product_info.h"
#include "engine/dataset/nuxtor_table.h"
#include "core/browser/leaf_lookup.h"
#include "inquiry/leaves/info_inventario_form.h"

namespace {

// The hidden help instance: prepared once (its detail part only), then
// chosen from and asked for details any number of times, its document
// context set before each use.
class TProductInfoLeaf : public IProductInfoWindow {
 public:
  explicit TProductInfoLeaf(TKelvoDataModules& modules) : modules_(modules) {}

  bool Prepare(nuxtor::TNUXTORTable& persistent, nuxtor::TNUXTORTable& source) override {
    persistent_ = &persistent;
    source_ = &source;
    Leaf();
    return source.Active();
  }
  void Dispose() override {
    leaf_.reset();
    persistent_ = source_ = nullptr;
  }
  std::string FindTitleInfo(const std::string& field, int mode) override {
    return ProductFieldTitle(modules_, field, mode);
  }
  bool SearchInDetalle(int tag) override { return Leaf().SearchInDetalle(tag); }
  std::string Choose(QWidget* owner, const std::string&) override {
    if (source_ == nullptr) return {};
    TKelvoInfoInventarioForm& leaf = Leaf();
    leaf.Columns.Context = context_;
    return leaf.Choose(owner, *persistent_, *source_);
  }
  void ShowDetalleItem(const std::string& code) override {
    TKelvoInfoInventarioForm& leaf = Leaf();
    leaf.Columns.Context = context_;
    leaf.DetalleCode = code;
    leaf.ShowDetalleItem();
  }
  void SetDepositoActivoInfo(const std::string& warehouse) override { context_.DepositoActivoInfo = warehouse; }
  void SetMonedaImportada(bool imported, Currency factor, const std::string& currency) override {
    context_.MonedaImportada = imported;
    context_.FactorOrigen = imported ? factor : Currency();
    context_.MonedaOrigen = imported ? currency : std::string();
  }

 private:
  TKelvoInfoInventarioForm& Leaf() {
    if (!leaf_) {
      leaf_ = std::make_unique<TKelvoInfoInventarioForm>(modules_);
      // A document window's rules for the detail menu, then its detail part only.
      leaf_->ActiveSpecialB = true;
      leaf_->ShowModule(nullptr, false, "", "");
    }
    return *leaf_;
  }

  TKelvoDataModules& modules_;
  std::unique_ptr<TKelvoInfoInventarioForm> leaf_;
  nuxtor::TNUXTORTable* persistent_ = nullptr;
  nuxtor::TNUXTORTable* source_ = nullptr;
  TProductColumnContext context_;
};

}  // namespace

void RegisterInfoInventario(TKelvoDataModules& modules) {
  RegisterLeafClass<TKelvoInfoInventarioForm>(modules, "TKelvoInfoInventarioForm");
  SetProductInfoWindowFactory(
      [](TKelvoDataModules& data) -> std::unique_ptr<IProductInfoWindow> { return std::make_unique<TProductInfoLeaf>(data); });
}
