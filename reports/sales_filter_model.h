// TSalesFilterModel: what the sales report filter offers, without its
// window. The sales, purchase and inventory-operations launchers share the
// filter; the side and the mode (100 + mode for inventory operations, on
// the purchase side) decide which rows and groupings it shows.
//
// The model is built from a snapshot of what the window reads from the
// tables and settings (TSalesFilterContext); the window lays the rows and
// buttons out as the model says, and asks it again when the user chooses a
// grouping or the launcher calls ActivarOtros.
#pragma once

#include <array>
#include <string>
#include <vector>

// The mode flags of the filter.
struct TSalesFilterFlags {
  bool HideCategorias = false;
  bool HideGroups = false;
  bool HideZonas = false;
  bool HideAutorizados = false;
  bool ActivarSeries = false;
  bool HideProveedores = false;
};
TSalesFilterFlags SalesFilterFlags(bool compras, int mode);

// What the filter finds when it is created.
struct TSalesFilterContext {
  bool Compras = false;
  int Mode = 0;
  // Tables with records, configured titles and rights.
  bool HasCustomers = true;
  bool HasAuthorised = true;
  bool AuthorisedDetail = true;  // the customer browser offers its detail entry 12
  bool HasWarehouses = true;
  bool HasSellers = true;
  bool SellerTitled = true;  // FC_VENDEDOR has a configured title
  bool HasZones = true;
  bool ZoneTitled = true;  // FC_ZONA has a configured title
  bool HasCards = true;
  bool UserRow = false;         // flag 22 of FacturaItem and a user logged in
  bool CostCentres = false;     // the accounting chart is installed
  bool ManageMonedas = false;
  // DUMMYKEY of every SSistema record after the first, in table order.
  std::vector<std::string> SeriesKeys;
  // Menu captions (with "&") and names from the settings.
  std::string Departamentos = "De&partamentos", Inventario = "&Inventario", Clientes = "C&lientes",
              Proveedores = "&Proveedores", Depositos = "&Depositos", Vendedores = "&Vendedores", Zonas = "&Zonas",
              Tarjetas = "&Tarjetas de crédito", Monedas = "&Monedas", Ventas = "&Ventas", Compras_ = "&Compras";
  std::string NameAutorizados = "Autorizados";
  std::string NameClasificacion = "Clasificación";
};

enum class TSalesFilterRow {
  Categoria,
  Inventario,
  Cliente,
  Proveedor,
  Autorizado,
  Deposito,
  Vendedor,
  Zonas,
  Tarjetas,
  Usuario,
  CentroCosto,
  Clasificacion,
  Serie
};
inline constexpr int kSalesFilterRows = 13;

class TSalesFilterModel {
 public:
  explicit TSalesFilterModel(TSalesFilterContext context);

  const TSalesFilterFlags& Flags() const { return flags_; }
  // "Filtro Operaciones de " + the sales or purchases menu caption.
  std::string Caption() const;

  bool RowVisible(TSalesFilterRow row) const;
  // The row's label: the design label or its replacement (the menu caption
  // without "&" and trailing colon, then " : ").
  std::string RowLabel(TSalesFilterRow row) const;

  // The grouping tags offered (1-12), in their order; empty with HideGroups.
  std::vector<int> OfferedGroups() const;
  std::string GroupCaption(int tag) const;
  // The column of an offered button: 0 for the first three shown, 1 after.
  int GroupColumn(int tag) const;

  // The launcher's currency group visibility ("Monedas", tag 11) and whether
  // the classification combo is enabled (the classification row, tag 10).
  void ActivarOtros(bool monedas, bool clasificacion);

  // Choosing a grouping: "Totales por cada Grupo" enabled for tags 3-8, 11
  // and 12 and unticked when disabled; "Criterio Orden :" for all but 1.
  void ChooseGroup(int tag);
  int Group() const { return group_; }
  bool SubtotalsEnabled() const;
  bool Subtotals() const { return subtotals_; }
  void SetSubtotals(bool on);
  bool CriterionVisible() const { return group_ != 1; }
  // Seven sales items or five purchase items; the first is chosen.
  std::vector<std::string> Criteria() const;

  // "<Ninguna>", the series keys, then "Todas" when there are any; the last
  // one chosen when there are several entries.
  std::vector<std::string> SeriesItems() const;
  int SeriesChosen() const;

 private:
  std::string MenuLabel(const std::string& caption) const;

  TSalesFilterContext c_;
  TSalesFilterFlags flags_;
  bool monedas_ = false;
  bool clasificacion_ = false;
  int group_ = 1;
  bool subtotals_ = false;
};
