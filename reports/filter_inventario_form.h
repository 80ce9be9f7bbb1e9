// TKelvoFilterInventario ("Filtros"): the products a worksheet or a report
// covers, by department, supplier, sub-department, model, brand, currency,
// unit, seller, location and a range. It keeps its entries between
// showings; its owner reads them (VerifyParameters for the worksheets,
// Values() for the report launchers).
//
// Layout, on the first showing: each row placed by LocateControl at the
// cursor FirstTop (label +2, frame +5), the cursor moving 29 down; a row
// without a caption or whose data is missing is hidden, its frame tagged
// TagShape + 1 and 25 added to SizeReduce, and the window shrinks by it.
// The range group follows, then the derived filters' rows
// (CheckOtherFilters).
#pragma once

#include <QFrame>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/product_filter.h"
#include "core/widgets/eform.h"
#include "documents/worksheets/worksheet_filter.h"
#include "reports/report_lookups.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;

inline constexpr int TagShape = 1000;

// What the filter needs to know of the company, without opening anything.
struct TInventoryFilterContext {
  // Title of a product field (dictionary), empty when it has none.
  std::function<std::string(const std::string& field)> Title;
  // Caption of a main-menu entry, with its "&" (empty: unknown).
  std::function<std::string(const std::string& item)> Menu;
  // A product field's value, for a range lookup writing SourceFilterName.
  std::function<std::string(const std::string& code, const std::string& field)> ProductField;
  bool HasCategorias = true, HasProveedores = true, HasVendedores = true;
  bool ManageMonedas = false;
  std::vector<std::pair<int32_t, std::string>> Monedas;  // FM_CODE, FM_DESCRIPCION
  int32_t MonedaLocal = 0;
  std::vector<TProductFieldOptions> Dictionary;
  std::shared_ptr<IProductFilterData> Data;  // the look-ups of VerifyParameters
  // Of the report filter.
  bool HasDepositos = true, HasStockRows = true, HasSeriales = false, HasCompuestos = false, HasLotes = false;
  bool HasOfertas = false;
  bool StockTool = true, MatrixTool = false;
  bool Impuesto1 = false, Impuesto2 = false;
  std::string NameExistencia = "Existencia:", NameExento = "Exento", NameMatrices = "Matrices";
  std::string FechaSistema;
};

class TKelvoFilterInventario : public TEForm, public IWorksheetFilter {
  Q_OBJECT
  Q_PROPERTY(int ActiveIndexFilter MEMBER ActiveIndexFilter)
  Q_PROPERTY(QString SourceFilterName READ SourceFilterNameQ WRITE SetSourceFilterNameQ)
  Q_PROPERTY(bool ActivePuestoInv MEMBER ActivePuestoInv)
  Q_PROPERTY(bool ActiveMenuVendedores MEMBER ActiveMenuVendedores)

 public:
  using TChooser = std::function<TLookupChoice(TLookupKind kind)>;
  TKelvoFilterInventario(TInventoryFilterContext context, TChooser chooser, QWidget* parent = nullptr);
  ~TKelvoFilterInventario() override;

  QScrollArea* ScrollBox = nullptr;
  QWidget* Client = nullptr;  // the scroll box's contents
  QLineEdit* Edit_Categorias = nullptr;
  QLineEdit* Edit_Proveedor = nullptr;
  QLineEdit* Edit_SubCategoria = nullptr;
  QLineEdit* Edit_Modelo = nullptr;
  QLineEdit* Edit_Marca = nullptr;
  QComboBox* Combo_Moneda = nullptr;
  QCheckBox* EnabledMoneda = nullptr;
  QLineEdit* Edit_Unidad = nullptr;
  QLineEdit* Edit_Vendedor = nullptr;
  QLineEdit* Edit_PuestoInv = nullptr;
  QGroupBox* GroupRango = nullptr;
  QLineEdit* Edit_Desde = nullptr;
  QLineEdit* Edit_Hasta = nullptr;
  QPushButton* DetalleCategorias006 = nullptr;
  QPushButton* DetalleProveedor006 = nullptr;
  QPushButton* DetalleVendedor006 = nullptr;
  QPushButton* DetalleDesde006 = nullptr;
  QPushButton* DetalleHasta006 = nullptr;
  QPushButton* B_Aceptar001 = nullptr;

  int ActiveIndexFilter = 0;
  bool LocalHideReferencia = false;
  std::string SourceFilterName;
  bool ActivePuestoInv = false;
  bool ActiveMenuVendedores = false;
  bool NoHideMonedas = true;
  int FirstTop = 10;
  int SizeReduce = 0;
  int HiddenExtent = 0;  // the height the hidden rows would have taken

  void SetChooser(TChooser chooser) { chooser_ = std::move(chooser); }
  // The lookup button with `tag`.
  void LookupClick(int tag);
  // The value to compare with a stored product field.
  std::string ConvertControl(const std::string& field, const std::string& typed) const;
  // The typed values as the product test takes them.
  TProductFilterValues Values() const;
  // The row of `edit` (label, edit, frame, button) is shown.
  bool RowShown(const QWidget* edit) const;
  // A row's caption as laid out (empty when hidden).
  std::string RowCaption(const QWidget* edit) const;
  // The currency chosen (FM_CODE), and whether the row is shown.
  int32_t MonedaCode() const;
  bool MonedaShown() const;
  const TInventoryFilterContext& Context() const { return context_; }

  // IWorksheetFilter.
  bool VerifyParameters(nuxtor::TNUXTORTable& products, bool& stop, int32_t warehouse) override;
  std::string Desde() const override;
  std::string Hasta() const override;
  void SetHideReferencia(bool hide) override { LocalHideReferencia = hide; }

 protected:
  struct TRow {
    QLabel* Label = nullptr;
    QWidget* Edit = nullptr;
    QFrame* Frame = nullptr;
    QPushButton* Button = nullptr;
  };
  // Places `row` at the cursor with `caption` (the fixed caption without its
  // accelerator, else the field's title + " : "), or hides it.
  void LocateControl(TRow& row, const std::string& fixed, const std::string& field, bool shown);
  TRow& MakeRow(const char* name, const char* design_caption, int max_length, int tag);
  // The hooks of the derived filters.
  virtual void CheckOtherFilters() {}
  virtual void ActiveOtrosFiltros(int tag) { (void)tag; }
  virtual void LoadInfoCategorias();
  void showEvent(QShowEvent* event) override;
  std::string MenuText(const std::string& item) const;

  TInventoryFilterContext context_;
  TChooser chooser_;
  std::vector<std::unique_ptr<TRow>> rows_;

 private:
  QString SourceFilterNameQ() const { return QString::fromStdString(SourceFilterName); }
  void SetSourceFilterNameQ(const QString& name) { SourceFilterName = name.toStdString(); }
  void LayOut();
  void ProductLookup(QLineEdit* edit);
  const TRow* RowOf(const QWidget* edit) const;
  bool laid_out_ = false;
};
