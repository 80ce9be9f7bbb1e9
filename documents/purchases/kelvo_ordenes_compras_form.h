// TKelvoOrdenesComprasForm: the purchase order (kind 5, counter
// NO_ORDENCOMPRA), a leaf of the supplier document window. It is totalled
// in the purchase totals window and posted open (status 4), waiting for a
// purchase or a supplier delivery note to load and consume it.
//
// "Totalizar" runs the shared TTotalizeFlow: the totals window made in up
// to three tries (then message 59), the checks, the preliminary print, the
// verified payment references, then printing and posting in the order of
// FirstPrint. A posted order whose print failed is only printed again; one
// printed first whose posting failed is only posted, under its number.
//
// Display-free parts: OrdenCompraOptions (options), FiltroOrdenCompra
// (product filter), BuildPurchaseHeader (the header).
#pragma once

#include <functional>
#include <memory>

#include "documents/purchases/kelvo_compras_form.h"

class TKelvoTotalComprasForm;
class TTotalizeFlow;
class TOrdenCompraTotalizar;
struct TPurchaseHeaderTotals;
struct TPurchaseFlags;

class TKelvoOrdenesComprasForm : public TKelvoComprasForm {
  Q_OBJECT

 public:
  explicit TKelvoOrdenesComprasForm(TKelvoDataModules& modules, QWidget* parent = nullptr);
  ~TKelvoOrdenesComprasForm() override;

  // What the purchase order and the service order differ in.
  struct TPerfilOrden {
    TOpInventario Kind = _OrdenCompra;
    const char* Counter = "NO_ORDENCOMPRA";
    const char* MenuEntry = "Menu_OrdenesCompra";
    int IndexUsersArray = 10;  // the totals layout's entry of the kind
  };

  bool BloqueaServicios = false;
  // The totals window, alive during one totalling (or kept while a
  // document printed first still waits for its posting).
  std::unique_ptr<TKelvoTotalComprasForm> KelvoTotalComprasForm;
  // Tests replace the making of the totals window (it may raise).
  std::function<std::unique_ptr<TKelvoTotalComprasForm>()> CrearVentanaDeTotal;

  // ---- Hooks.
  void FormCreate() override;
  void ActiveBotones() override;
  bool AllowCreateProductos() override { return NewProductos; }
  bool AllowCreateProveedores(TKelvoLookupCombo* sender) override { return AbrirSinProveedores(sender); }
  void SetFilterString(std::string& filter) override;
  // Posted open, waiting for a purchase or a delivery note.
  int GetRealStatusOperacion() override { return 4; }
  void CleanTransaccion() override;
  void TotalizaLaTransaccion() override;
  void LoadEncabezado(PostingRun& run, bool print_first) override;
  void InitVariablesParticulares(PostingRun& run) override;
  bool PrintedNotPosted() const override;
  // "Cargar" with the sales menu visible offers purchases or sales.
  bool LoadOperacionVentasFromTraslados() override;
  // The order is kept in the supplier's currency.
  bool LoadingImportado() const;
  // The header for posting or printing, from the window and its totals.
  void BuildEncabezado(RegEncOperacion& h);

  void FormShow();

 protected:
  TKelvoOrdenesComprasForm(TKelvoDataModules& modules, const TPerfilOrden& perfil, QWidget* parent);
  // The user's options of the kind (once, at creation).
  virtual void CargarOpciones();
  // The flags every order-like kind takes from its options table.
  void AplicarOpciones(const TPurchaseFlags& f);
  // The totals window's default masks, and the user's masks of the kind
  // after a totalling.
  virtual void MascarasPorDefecto(int32_t& shown, int32_t& read_only) const;
  virtual void GuardarMascaras(int32_t shown, int32_t read_only);
  // The kind's totals window, and what it gets beside the order's settings.
  virtual std::unique_ptr<TKelvoTotalComprasForm> NuevaVentanaDeTotal();
  virtual void PrepararVentanaDeTotal(TKelvoTotalComprasForm& window) { (void)window; }
  // The checks before printing or posting have passed.
  virtual void TotalesAceptados();
  // The kind's own header fields from its totals window (posting or printing).
  virtual void EncabezadoPropio(RegEncOperacion& h) { (void)h; }
  TPerfilOrden perfil_;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  friend class TOrdenCompraTotalizar;
  bool TomarTotales(TPurchaseHeaderTotals& out) const;
  std::unique_ptr<TOrdenCompraTotalizar> totalizar_;
  std::unique_ptr<TTotalizeFlow> flow_;
  bool ordenes_created_ = false;
  bool ordenes_shown_ = false;
};
