#include "documents/framework/product_info.h"

#include <cstdio>

#include "core/data/data_modules.h"
#include "core/shell/kelvo_info_form.h"

namespace {

class TProductInfoStandIn : public IProductInfoWindow {
 public:
  explicit TProductInfoStandIn(TKelvoDataModules& modules) : modules_(modules) {}
  bool Prepare(nuxtor::TNUXTORTable&, nuxtor::TNUXTORTable& source) override {
    source_ = &source;
    return source.Active();
  }
  void Dispose() override { source_ = nullptr; }
  std::string FindTitleInfo(const std::string& field, int mode) override {
    return ProductFieldTitle(modules_, field, mode);
  }
  bool SearchInDetalle(int tag) override { return tag == 9 || tag == 10; }
  std::string Choose(QWidget* owner, const std::string& title) override {
    if (source_ == nullptr) return {};
    TKelvoInfoForm form(owner);
    form.SourceName = QString::fromStdString(title);
    form.TableSource = source_;
    form.KeyField = "FI_CODIGO";
    form.LoadRegister(true);
    form.exec();
    return form.RecFile;
  }
  void ShowDetalleItem(const std::string&) override {}

 private:
  TKelvoDataModules& modules_;
  nuxtor::TNUXTORTable* source_ = nullptr;
};

}  // namespace

std::string ProductFieldTitle(TKelvoDataModules& modules, const std::string& field, int mode) {
  TInventarioFiles& inventario = modules.InventarioFiles;
  nuxtor::TNUXTORTable& dictionary = inventario.FI_INVENTCONFIG;
  const bool opened = !dictionary.Active();
  if (opened) inventario.InventarioConfigOpenFiles();
  std::string answer;
  if (dictionary.Active() && dictionary.Locate("FS_CAMPO", nuxtor::Variant(field))) {
    std::string title = dictionary.FieldByName("FS_TITULO")->AsString();
    if (const std::size_t colon = title.find(':'); colon != std::string::npos) title.erase(colon, 1);
    const int32_t width = dictionary.FieldByName("FS_LONGITUD")->AsInteger();
    char digits[16];
    std::snprintf(digits, sizeof digits, "%5.5d", width);
    switch (mode) {
      case 0: answer = title; break;
      case 2: answer = digits + title; break;
      case 3: answer = std::to_string(width); break;
      default: break;
    }
  }
  if (opened) inventario.InventarioConfigCloseFiles();
  return answer;
}

std::unique_ptr<IProductInfoWindow> CreateProductInfoStandIn(TKelvoDataModules& modules) {
  return std::make_unique<TProductInfoStandIn>(modules);
}
