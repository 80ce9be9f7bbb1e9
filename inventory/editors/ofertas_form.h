// TKelvoOfertasPromocionesForm: the offers and presentations of one product,
// a leaf of the related-items window. The entry controls stand over the
// price line of OfferPriceModel; the list and the rows are OffersStore's.
// The base's own entry controls are hidden and none of its slots is
// replaced: this window has its own LoadData, SaveData, ReloadData and
// CleanForm, its list events and its buttons.
//
// While the advanced panel (dates, hours, weekdays, quantities) shows, the
// rest of the entry is disabled and the window does not close.
#pragma once

#include <memory>
#include <string>

#include "inventory/editors/offer_price.h"
#include "inventory/editors/offers.h"
#include "inventory/pricing/windows/sustitutos_form.h"

class QCheckBox;
class QComboBox;
class QTabBar;
class TKelvoDateEdit;
class TOffersEditor;
struct TProductEditors;

class TKelvoOfertasPromocionesForm : public TSustitutosForm {
  Q_OBJECT

 public:
  explicit TKelvoOfertasPromocionesForm(TKelvoDataModules* modules, QWidget* parent = nullptr);
  ~TKelvoOfertasPromocionesForm() override;

  // Set by the caller before LoadData and showing.
  std::string CodeOrigenPrd;  // the edited product, empty for a new one
  bool EsCompuesto = false;
  bool SinDecimales = false;

  OfferPriceModel& Precios() { return prices_; }
  OffersStore& Store() { return store_; }

  void LoadData(const std::string& code);
  void SaveData(const std::string& code);
  void ReloadData(const std::string& code);
  void CleanForm();
  // The calculator or lot editor changed a rate or an exemption.
  void ChangeExento();

  // --- Controls ---
  QTabBar* TabControl1 = nullptr;
  QLineEdit* DescripOferta = nullptr;
  QComboBox* TipoOferta = nullptr;
  QComboBox* TipoPresenta = nullptr;
  QComboBox* TipoRedondeo1 = nullptr;
  QLineEdit* SinImpuestoPrecio1 = nullptr;
  QLineEdit* Impuesto1Precio1 = nullptr;
  QLineEdit* Impuesto2Precio1 = nullptr;
  QLineEdit* TotalPrecio1 = nullptr;
  QLineEdit* KelvoPorcentEdit = nullptr;
  QLineEdit* EditDescarga = nullptr;
  QLineEdit* EditCapacidad = nullptr;
  QLineEdit* EditFactor = nullptr;
  QLineEdit* EditComisiones = nullptr;
  QLineEdit* Edit_CodigoUnico = nullptr;
  QCheckBox* CheckExclusivo = nullptr;
  QCheckBox* CheckExclusivoPunto = nullptr;
  QCheckBox* Activo = nullptr;
  QPushButton* Bo_Incluir009 = nullptr;
  QPushButton* B_Grabar012 = nullptr;
  QPushButton* Bo_Borrar010 = nullptr;
  QPushButton* B_Avanzado025 = nullptr;
  QPushButton* B_Cancelar002 = nullptr;
  QPushButton* Bo_Salir016 = nullptr;
  QFrame* PanelAvanzado = nullptr;
  TKelvoDateEdit* FechaInicio = nullptr;
  TKelvoDateEdit* FechaFinal = nullptr;
  QLineEdit* HoraInicio = nullptr;
  QLineEdit* HoraFinal = nullptr;
  QComboBox* BoxAM = nullptr;
  QComboBox* BoxPM = nullptr;
  QListWidget* CheckListBox1 = nullptr;
  QLineEdit* EditLimitada = nullptr;
  QLineEdit* EditMaxima = nullptr;
  QPushButton* B_AceptarAvanzado001 = nullptr;

  // --- Handlers ---
  void FormShow() override;
  bool FormCloseQuery() override;
  void ListSustitutosClick() override;
  bool ListSustitutosKeyPress(int key) override;
  void ListSustitutosDrawItem(QPainter& painter, int index, const QRect& rect, bool selected) override;
  void B_Salir016Click() override;
  // Tag 0 "&Incluir", 3 "&Grabar".
  void B_IncluirClick(int tag);
  void B_BorrarClick();
  void B_Avanzado025Click();
  void B_AceptarAvanzado001Click();
  void InitSelection(bool focus);

 protected:
  bool FormEventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void BuildControls();
  // An entry control shown or hidden with its caption.
  void Shown(QWidget* edit, bool shown);
  void PlaceList();
  void FillList();
  void ShowPrices();
  void ShowRounding();
  void PriceExit(TOfferField field);
  bool TabChanging(int index);
  void PageControl1Change();
  void TipoOfertaChange();
  // The controls of a discount, or of a price with its taxes and units.
  void ShowOfferKind(bool discount);
  void DescripOfertaChange(const QString& text);
  void FillWeekdays();
  // The entry controls off while the advanced panel shows.
  void DisableTools(bool disable);
  TOfferNode EntryNode() const;
  void ShowNode(const TOfferNode& node);

  TKelvoDataModules* data_;
  OfferPriceModel prices_;
  OffersStore store_;
  TWeekdayList weekdays_;
  bool in_presenta_ = false;
  int tab_ = 0;
  int list_top_ = 0;
};

// The instances of the product screen and of the product inquiry; null
// until their owner makes them.
extern TKelvoOfertasPromocionesForm* KelvoOfertasPromocionesForm;
extern TKelvoOfertasPromocionesForm* KelvoOfertasPromocionesHelp;

// The product screen's offers editor over this window: loaded when a
// product is shown, its rates and costs taken from the calculator (or the
// lot editor) when shown, written inside the product's save.
std::unique_ptr<TOffersEditor> OfertasEditor(TKelvoDataModules& modules, TProductEditors& editors);
