/*
 * Supplies the product look-up that document windows use, from an installed factory or from a
 * simple class over the record chooser. That class borrows the source table between Prepare and
 * Dispose, and Choose browses it. Field titles come from the product dictionary table, with
 * built-in defaults for three fields.
 */
#include "documents/framework/product_info.h"

#include <cstdio>

#include "core/data/data_modules.h"
#include "core/shell/record_chooser.h"

namespace {

class TProductInfoStandIn : public IProductInfoWindow {
 public:
  explicit TProductInfoStandIn(TKelvoDataModules& modules) : modules_(modules) {}
  // The source table must already be open, as it is not opened here. Its pointer is kept without
  // ownership, so the table has to live until Dispose or the last Choose.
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
    // Before Prepare or after Dispose there is no table, and the answer is the same as when
    // nothing is chosen.
    if (source_ == nullptr) return {};
    TRecordChoice choice;
    choice.SourceName = QString::fromStdString(title);
    choice.Table = source_;
    choice.KeyField = "FI_CODIGO";
    return ChooseRecord(owner, choice);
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
  // Remembers whether this call opened the dictionary, so that one already open for the caller is
  // left open at the end.
  const bool opened = !dictionary.Active();
  if (opened) inventario.InventarioConfigOpenFiles();
  std::string answer;
  std::string title;
  int32_t width = 0;
  bool found = false;
  // Active is tested again because the opening may not have succeeded; the defaults then answer.
  if (dictionary.Active() && dictionary.Locate("FS_CAMPO", nuxtor::Variant(field))) {
    title = dictionary.FieldByName("FS_TITULO")->AsString();
    if (const std::size_t colon = title.find(':'); colon != std::string::npos) title.erase(colon, 1);
    width = dictionary.FieldByName("FS_LONGITUD")->AsInteger();
    found = true;
  } else {
    // A dictionary without the field: the product fields' own titles.
    struct TDefault {
      const char* Field;
      const char* Title;
      int32_t Width;
    };
    for (const TDefault& d : {TDefault{"FI_CODIGO", "Código", 15}, TDefault{"FI_REFERENCIA", "Referencia", 15},
                              TDefault{"FI_DESCRIPCION", "Descripción", 40}}) {
      if (field == d.Field) title = d.Title, width = d.Width, found = true;
    }
  }
  if (found) {
    char digits[16];
    // Pads the width to five digits: 15 gives "00015", so mode 2 answers "00015Código" for
    // FI_CODIGO. Sixteen bytes hold any 32-bit value with its sign.
    std::snprintf(digits, sizeof digits, "%5.5d", width);
    // An unknown field, or a mode other than 0, 2 and 3, leaves the answer empty.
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

namespace {

TProductInfoWindowFactory& InfoWindowFactory() {
  static TProductInfoWindowFactory factory;
  return factory;
}

}  // namespace

void SetProductInfoWindowFactory(TProductInfoWindowFactory factory) { InfoWindowFactory() = std::move(factory); }

std::unique_ptr<IProductInfoWindow> CreateProductInfoWindow(TKelvoDataModules& modules) {
  // The factory is asked anew on each call, so installing another one affects later windows and
  // not those already handed out.
  if (InfoWindowFactory()) return InfoWindowFactory()(modules);
  return CreateProductInfoStandIn(modules);
}
