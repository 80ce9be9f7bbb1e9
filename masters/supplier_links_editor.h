// TKelvoProveedoresProductosForm: the link editor, a small list of new
// product–supplier links entered for one master record (a thin window over
// SupplierLinkList). From the product screen it links suppliers
// (TipoOperacion 1); from the supplier screen products (TipoOperacion 0).
// Its links are inserted when the master record is saved.
//
// Buttons by tag: 1 "&Borrar", 2 "&Grabar", 3 "&Cancelar", 4 "&Salir"; a
// button acts only while enabled.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/widgets/eform.h"
#include "inventory/editors/product_editors.h"
#include "masters/supplier_links.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class TKelvoDataModules;
class TKelvoNumberEdit;

class TKelvoProveedoresProductosForm : public TEForm {
  Q_OBJECT

 public:
  // `links` is Sprovinvent, open; it must outlive the window.
  explicit TKelvoProveedoresProductosForm(nuxtor::TNUXTORTable& links, QWidget* parent = nullptr);
  ~TKelvoProveedoresProductosForm() override;

  // --- Set by the caller before showing.
  uint8_t TipoOperacion = 1;  // 0 choose products, 1 choose suppliers
  std::string SourceName;     // title of the chosen-record column
  bool ActiveMoneda = false;  // currency controls shown
  Currency SourceFactor;      // exchange factor of the record's currency
  std::string FromFile;       // the master record (the stored-duplicate test)
  // Chooses the record to link: its code and shown text (code-description).
  std::function<bool(std::string& code, std::string& text)> Choose;

  SupplierLinkList List;
  uint8_t LocalTipo = 1;      // 1 new link, 2 editing the selected one
  std::string LocalCode;

  QLabel *LabelInventario = nullptr, *LabelMoneda = nullptr, *LabelFactor = nullptr;
  QLineEdit* EditInventario = nullptr;
  QPushButton* DetallarInventario006 = nullptr;
  QComboBox* ComboMoneda = nullptr;
  QLineEdit *EditFecha = nullptr, *EditDocumento = nullptr, *EditReferencia = nullptr;
  TKelvoNumberEdit *EditCantidad = nullptr, *EditCosto = nullptr, *EditFactor = nullptr;
  QTreeWidget* ListaProductos = nullptr;
  QPushButton *B_Borrar010 = nullptr, *B_Grabar012 = nullptr, *B_Cancelar002 = nullptr, *B_Salir016 = nullptr;
  bool HideCostos = false;

  void CleanForm();
  void IncluirItem();
  void Detallar();
  // Grabar: the entry into the list ("El item seleccionado ya existe." for
  // a duplicate listed or stored).
  void Grabar();
  void Cancelar();
  void Borrar();
  void SelectLine(int row);
  void SaveData(const std::string& code, const std::string& currency) const;

 protected:
  void showEvent(QShowEvent* event) override;
  bool FormEventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowList();
  void Click(int tag);
  nuxtor::TNUXTORTable& links_;
};

// The chooser of the link editor's record: with TipoOperacion 0 a product
// of Sinventario (its FI_DESCRIPCION shown), with 1 a supplier of
// Sproveedor (FP_DESCRIPCION), each picked in the record browser.
std::function<bool(std::string& code, std::string& text)> LinkChooser(TKelvoDataModules& modules,
                                                                      uint8_t tipo_operacion, QWidget* owner);

// The product screen's link editor (TipoOperacion 1): suppliers chosen from
// Sproveedor in the record browser.
std::unique_ptr<TLinksEditor> ProveedoresLinksEditor(TKelvoDataModules& modules);
