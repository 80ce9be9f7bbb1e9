// TqzEditarOfertasForm: the price editor window ("Editar Precios"), thin
// over OfferPriceEditorModel. One of its three lists shows (offers,
// presentations or composites), each row drawn with its price, taxes and
// total; the entry panel below edits the chosen row's price, and composites
// get one tab per named price level.
#pragma once

#include <array>
#include <memory>

#include <QString>

#include "core/widgets/eform.h"
#include "documents/posting/offer_price_editor.h"

class QCheckBox;
class QHeaderView;
class QLabel;
class QListWidget;
class QPushButton;
class QTabBar;
class TKelvoNumberEdit;
class PriceCalculatorModel;

class TqzEditarOfertasForm : public TEForm {
  Q_OBJECT

 public:
  // `modules` (may be null) gives the current cost of a composite's parts.
  explicit TqzEditarOfertasForm(TKelvoDataModules* modules, QWidget* parent = nullptr);
  ~TqzEditarOfertasForm() override;

  OfferPriceEditorModel& Model() { return model_; }

  // Shows the model's lists, edits and labels.
  void Refresh();
  // Rows of the entry panel stacked by what the model shows.
  void ArrangeComponentes();

  QHeaderView* HeaderSeleccion = nullptr;
  std::array<QListWidget*, 3> Listas{};  // ListaOfertas, ListaPresentaciones, ListaCompuestos
  QTabBar* MainTab = nullptr;
  TKelvoNumberEdit* EditSinIva = nullptr;
  TKelvoNumberEdit* EditIva1 = nullptr;
  TKelvoNumberEdit* EditIva2 = nullptr;
  TKelvoNumberEdit* EditTotal = nullptr;
  QLabel* LabelIva1 = nullptr;
  QLabel* LabelIva2 = nullptr;
  QLabel* LabelUtilidad = nullptr;
  QCheckBox* CheckCostos = nullptr;
  QPushButton* B_Aceptar001 = nullptr;
  QPushButton* B_Cancelar002 = nullptr;
  QPushButton* B_Salir016 = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FillList(int kind);
  void EditsToModel();
  void ModelToEdits();
  void RowChosen(int row);
  void Left(int source);
  void ButtonClick(int tag);

  OfferPriceEditorModel model_;
  TKelvoDataModules* modules_ = nullptr;
  QLabel* LSinImpuesto1 = nullptr;
  QLabel* LTotal1 = nullptr;
  bool refreshing_ = false;
};

// What the calculator in purchase use hands the editor: its model, the
// purchased product and its capacity, the purchase's lines and cost factor,
// and its caption.
struct TOrigenAjustePrecios {
  const PriceCalculatorModel* Calculator = nullptr;
  std::string CodeProductoOrigen;
  Currency CapacidadProducto;
  const TDocumentEntries* ListaItemsCompra = nullptr;
  Currency SourceFactorCompra = Currency::FromInteger(1);
  QString Caption;
};

// Ofertas1Click up to showing: the editor created into `editor` when there
// is none (one per purchase window), the list of `kind` loaded unless it
// is loaded already, the tabs, the origin's data and the caption (the
// entry's caption without "&", then the calculator's). Shows message 9 and
// returns false when there is nothing to list; the caller then shows the
// editor modally.
bool PrepararEditorDePrecios(std::unique_ptr<TqzEditarOfertasForm>& editor, TKelvoDataModules& modules,
                             const TOrigenAjustePrecios& origin, int kind, const QString& entry_caption);
