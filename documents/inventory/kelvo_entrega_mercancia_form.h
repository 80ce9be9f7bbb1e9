// TKelvoEntregaMercanciiaForm: the delivery of invoiced goods ("Entrega de
// Mercancia Facturada", kind 34). An invoice's lines of products delivered
// after the sale keep a pending quantity; the clerk loads the invoice, says
// how much of each line goes out now, and "Totalizar" lowers the pending
// quantities (TDeliveryUpdate, one transaction) and prints the delivery
// voucher. No stock moves: it left with the invoice.
#pragma once

#include "documents/inventory/processed_document_form.h"

class TKelvoNumberEdit;

class TKelvoEntregaMercanciiaForm : public TKelvoDocumentoProcesado {
  Q_OBJECT

 public:
  explicit TKelvoEntregaMercanciiaForm(TKelvoDataModules& modules, QWidget* parent = nullptr);

  QLabel* LabelCtdDespacho = nullptr;
  TKelvoNumberEdit* EditCtdDespacho = nullptr;
  std::string LocalInitDate, LocalFinDate;  // "dd/mm/yyyy"
  TDateTime FechaUpdate = 0;

  void FormCreate() override;
  bool NoShowModule(bool argument) override;
  TOpInventario GetSourceOperation() override { return _EntregaMercancia; }
  int32_t ElementosGrid() override { return 4; }
  std::string TituloModuleCosto() override { return "Cantidad Pendiente"; }
  bool InsertItemsControlados(nuxtor::TNUXTORTable& table, bool& pass_allow, Currency total_apartado,
                              const TLoadArguments& arguments) override;
  void PrintCantidadPrecio(QPainter& canvas, int right, QRect rect, const RegItemsProducto& line) override;
  void ActiveSerializacionPostVenta() override;
  void ActiveCantidadDespacho() override;
  void UpdateCantidadDespacho() override;
  void B_Totalizar013Click() override;
  // The first line of DATAPATH + "FUpdateVersion.txt" as a date (0 when none).
  void LoadFechaServicePack();
  bool OkFechaUpdate(TDateTime date) const { return FechaUpdate <= 0 || date >= FechaUpdate; }
  // The bounds shown, and the label, from the current or the closed period.
  void UpdateFechaHistorico();

 protected:
  std::string MenuEntry() const override { return "Menu_EntregaMercancia"; }
  bool PeriodoValido(TDateTime date) override;
  std::string PeriodoText() const override { return "La Fecha del documento no coincide con el período en curso."; }
  std::string SinLineasText() const override { return "No existen items pendientes."; }
  void FormShowProcesado() override;

 private:
  bool entrega_created_ = false;
};

void RegisterEntregaMercanciaForm(TKelvoDataModules& modules);
