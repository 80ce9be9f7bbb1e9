// TCustomerFilterModel: what the customer and supplier report filter
// offers, without its window. The side and the launcher's mode decide the
// rows (authorised person, seller, collector, zone, user, birth date,
// classification, cost centre), the date group, the document kinds, the
// supplier invoice-list group and the "A&vanzado" button; the launcher
// relabels and hides some of the kind boxes before the first showing.
#pragma once

#include <array>
#include <string>
#include <vector>

struct TCustomerFilterContext {
  bool Proveedores = false;
  int Mode = 0;
  bool HasAuthorised = true;
  bool AuthorisedDetail = true;  // the customer browser offers its detail entry 12
  bool HasSellers = true;
  bool SellerTitled = true;     // FC_VENDEDOR has a configured title
  bool CollectorTitled = true;  // FC_COBRADOR
  bool HasZones = true;
  bool ZoneTitled = true;  // FC_ZONA
  bool UserRow = false;    // flag 22 of FacturaItem and a user logged in
  bool CostCentres = false;     // flag 30 of the side's ledger settings and the chart exists
  bool ChartOfAccounts = false; // the accounting chart-of-accounts table exists
  bool CuentasDetail = false;   // flag 2 of CuentasCxPSpecial
  std::string BirthTitle;       // title of FC_FECHANACIMIENTO (NullField)
  std::string Clientes = "C&lientes ", ProveedoresCaption = "&Proveedores ", Vendedores = "&Vendedores ",
              Zonas = "&Zonas ";
  std::string NameAutorizados = "Autorizados";
  std::string NameClasificacion = "Clasificación :";
  std::string NameGiros = "Giros";
};

enum class TCustomerFilterRow { Autorizado, Vendedor, Cobrador, Zonas, Usuario, Fecha, Clasificacion, CentroCosto };
inline constexpr int kCustomerFilterRows = 8;

// The boxes of "Transacciones", in the order the block writes their digits.
enum class TCustomerKind { Facturas, NotasDebito, ChequesDevueltos, Giros, NotasCredito, Pagos, Adelantos, AbonoApartados };
inline constexpr int kCustomerKinds = 8;

struct TCustomerKindBox {
  std::string Caption;
  bool Visible = true;
  bool Enabled = true;
  bool Checked = true;
};

class TCustomerFilterModel {
 public:
  explicit TCustomerFilterModel(TCustomerFilterContext context);

  const TCustomerFilterContext& Context() const { return c_; }
  bool ShowEgresos() const { return c_.Mode == 8; }
  bool HideGroups() const { return c_.Mode == 0 || c_.Mode == 7; }
  bool HideCriterio() const { return hide_criterio_; }
  void SetHideCriterio(bool on) { hide_criterio_ = on; }

  // "Fitro Operaciones de " + the side's menu caption without "&".
  std::string Caption() const;
  // "Emisión del documento", or "Vencimiento del documento" in modes 2-4.
  std::string DateGroupCaption() const;
  bool AdvancedVisible() const { return c_.Mode == 3 || c_.Mode == 6; }

  bool RowVisible(TCustomerFilterRow row) const;
  std::string RowLabel(TCustomerFilterRow row) const;
  // "Activar " + the classification name without its colon.
  std::string ClasificacionCheckCaption() const;

  bool DatesVisible() const { return !HideGroups(); }
  // "Transacciones": hidden with HideGroups, in mode 8 and with HideCriterio.
  bool KindsVisible() const { return !HideGroups() && !ShowEgresos() && !hide_criterio_; }
  bool FechaLibroVisible() const { return fecha_libro_; }

  TCustomerKindBox& Kind(TCustomerKind kind) { return kinds_[static_cast<int>(kind)]; }
  const TCustomerKindBox& Kind(TCustomerKind kind) const { return kinds_[static_cast<int>(kind)]; }
  // Invoice-type documents hidden (modes 5, 6 and 8).
  void HideFacturas();
  // "Marcar Todas": the visible and enabled boxes ticked, the others not.
  void MarcarTodas();
  void DesmarcarTodas();

  // The launcher's classification combo state (ActivarOtros).
  void ActivarOtros(bool clasificacion_enabled) { clasificacion_ = clasificacion_enabled; }

  // Mode 8: "Tipos de Factura :" and "Agrupado por :" items.
  std::vector<std::string> TiposFactura() const { return {"Todas", "Egresos", "Gastos"}; }
  std::vector<std::string> Agrupados() const;
  bool CuentasVisible() const { return ShowEgresos() && c_.ChartOfAccounts && c_.CuentasDetail; }

 private:
  TCustomerFilterContext c_;
  std::array<TCustomerKindBox, kCustomerKinds> kinds_{};
  bool hide_criterio_ = false;
  bool clasificacion_ = false;
  bool fecha_libro_ = false;
};

// An entry of the withholding list: the description, 200 blanks, a tab and
// the code; and the code of such an entry.
std::string WithholdingEntry(const std::string& description, const std::string& code);
std::string WithholdingCode(const std::string& entry);
