// TSellerFilterLayout: what the sales-person report filter shows for a
// report option, without its window: the hide flags, the document-kind
// boxes offered (by counter and option), the field rows in order with the
// height the hidden ones save, and the eight choosers' texts and stored
// keys by tag.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The company facts the layout depends on, read by the window.
struct TSellerFilterFacts {
  int Option = 0;          // the launcher's report option 0-6
  bool HideZonas = false;  // given by the launcher
  // The document counters of the system record ("NO_PRESUPUESTO", …).
  int64_t NoPresupuesto = 0, NoFacturaLote = 0, NoApartado = 0, NoNotaEntrega = 0, NoPedido = 0, NoDevolucion = 0;
  bool HasDepositos = false, HasZonas = false, HasTarjetas = false;
  bool ContabInstalada = false;  // the accounting chart exists
  bool ShareDocument = false;    // the invoices' user option
  bool UserLoggedIn = false;
  bool ClasificacionEnabled = false;  // the classification combo has rows
};

// The kind boxes in their layout order.
enum class TSellerKind : uint8_t { Presupuestos, Facturas, FacturasLote, Apartados, NotasEntrega, Pedidos, Devoluciones };
inline constexpr std::size_t kSellerKinds = 7;

// The field rows in their order; the value is the chooser's tag.
enum class TSellerRow : uint8_t {
  Categorias = 0,
  Inventario = 1,
  Cliente = 2,
  Deposito = 3,
  Zonas = 4,
  Tarjetas = 5,
  Usuario = 6,
  CentroCosto = 7,
  Clasificacion = 8,
};

class TSellerFilterLayout {
 public:
  explicit TSellerFilterLayout(const TSellerFilterFacts& facts);

  int Option = 0;
  bool HideCategorias = false, HideZonas = false, HideTarjetas = false, HideOperation = false, HideStatusOp = false;

  bool KindOffered(TSellerKind kind) const { return offered_[static_cast<std::size_t>(kind)]; }
  // What the kind group is made shorter by: every box not offered adds
  // its height + 4.
  int KindHeightSaved(int box_height) const;

  bool RowShown(TSellerRow row) const;
  // The rows shown, in their layout order.
  const std::vector<TSellerRow>& ShownRows() const { return shown_; }
  // What the window loses: every hidden row its edit's height + 7.
  int RowHeightSaved(int edit_height) const;
  bool GroupTipoVisible() const { return !HideOperation; }
  bool GroupStatusVisible() const { return !HideStatusOp; }

  // The choosers by tag (0 categories … 7 cost centres). A chosen code
  // sets the text (the description where the row shows one) and the key.
  void Choose(int tag, const std::string& code, const std::string& text);
  // Backspace: a read-only row (warehouse, card, user, cost centre) empties
  // its text and keeps its stored key.
  bool Backspace(int tag);
  static bool ReadOnly(int tag) { return tag == 3 || tag == 5 || tag == 6 || tag == 7; }

  std::array<std::string, 8> Texts;
  std::string KeyDeposito, KeyTarjetas, KeyUsuario, KeyCentro;

 private:
  std::array<bool, kSellerKinds> offered_{};
  std::vector<TSellerRow> shown_;
};
