// TKelvoNEntregaProveedorForm: the supplier delivery note (kind 8, counter
// NO_NOTAENTREGAPROV), goods received from a supplier. It goes the purchase
// order's road and is posted open (status 4) until a purchase loads it,
// with its own: the receiving user may revise each line's sale prices in
// the cost calculator (the revised records go with the lines to posting),
// its totals window asks for the supplier's document and control numbers
// and shows the open documents the lines came from, and a note holding
// lines of an open purchase or service order cannot be parked.
//
// A note kept in the supplier's currency shows no calculator; its lines
// still take the line prices every supplier document gives. Cost by
// weight does not apply.
#pragma once

#include "documents/purchases/kelvo_ordenes_compras_form.h"

class TKelvoNEntregaProveedorForm : public TKelvoOrdenesComprasForm {
  Q_OBJECT

 public:
  explicit TKelvoNEntregaProveedorForm(TKelvoDataModules& modules, QWidget* parent = nullptr);

  void FormCreate() override;
  bool AllowSaveTransaction() override;
  int OkEditandoPrecios(Currency& price, RegItemsProducto& line, int32_t previous_random) override;
  bool LoadSerialesValidos(int source_status, int source_kind) override;
  void LoadOperacionesProcesadas(CheckedType& kinds, CheckedType& statuses) override;
  void CleanOtros(int n) override;
  void LoadEncabezado(PostingRun& run, bool print_first) override;

 protected:
  void CargarOpciones() override;
  void MascarasPorDefecto(int32_t& shown, int32_t& read_only) const override;
  void GuardarMascaras(int32_t shown, int32_t read_only) override;
  std::unique_ptr<TKelvoTotalComprasForm> NuevaVentanaDeTotal() override;
  void PrepararVentanaDeTotal(TKelvoTotalComprasForm& window) override;
  void TotalesAceptados() override;
  void EncabezadoPropio(RegEncOperacion& h) override;
  void closeEvent(QCloseEvent* event) override;
};
