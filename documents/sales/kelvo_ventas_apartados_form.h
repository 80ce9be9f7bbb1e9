// TKelvoVentasApartadosForm: the layaway window, "Apartados " (kind 14,
// counter "NO_APARTADO", posted open against a least first payment). Its
// "Abonos" button (F5) takes a later deposit on an open layaway: the
// layaway chosen in the sales browser, the deposit in the payment window,
// the question, then the deposit written in its own engine transaction
// (payment references, the cash-receipt number, the receivable row) and
// the receipt printed on every active receipt format. The document being
// entered stays as it was.
#pragma once

#include <memory>
#include <string>

#include "documents/sales/abono_apartado.h"
#include "documents/sales/kelvo_ventas_documento_form.h"

class TKelvoInfoOperacionesVentasForm;
class TKelvoMontoCanceladoForm;

// Registers the layaway window under "TKelvoVentasApartadosForm".
void RegisterVentasApartadosForm(TKelvoDataModules& modules);

class TKelvoVentasApartadosForm : public TKelvoVentasDocumentoForm {
  Q_OBJECT

 public:
  explicit TKelvoVentasApartadosForm(TKelvoDataModules& modules, QWidget* parent = nullptr);
  ~TKelvoVentasApartadosForm() override;

  void FormCreate() override;
  bool SoloTotalPermitido() const override { return true; }
  int32_t ModuloPagos() const override { return 0; }

  // The cash-receipt number of the last deposit.
  std::string NumeroReciboCaja;
  // "Abonos": chooses an open layaway and takes a deposit on it.
  void B_AbonoApartadosClick();
  // The deposit dialog for the layaway whose header key is `key`.
  void TryApplyAdelanto(int32_t key);
  // The deposits already taken on `apartado`.
  Currency AcumuladoCtasxCobrar(const TApartadoAbono& apartado);
  // Prints the cash receipt of `abono` on every active receipt format.
  void PrintReciboCaja(const TAbono& abono, Currency remaining);
  // Trims the menus of the layaway browser.
  static void HideMenus(TKelvoInfoOperacionesVentasForm& browser);

  // The payment window while a deposit is taken.
  std::unique_ptr<TKelvoMontoCanceladoForm> KelvoMontoCanceladoForm;
};
