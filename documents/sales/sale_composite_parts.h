// TSaleCompositeParts: a composite product sold as one line, its stock taken
// from its parts. When such a line is accepted the parts dialog may change
// the parts of this sale, choose the serials of the parts that use them and
// recompute the composite's cost and prices; the stock of the parts is
// tested and the outcome goes into the document's part nodes (ItemsCompuesto)
// and serial nodes (ItemsSeriales), which the posting writes. No display:
// the window answers ISaleCompositeWindow, the tables ISaleCompositeSource,
// and the dialog IPartesCompuestoDialog.
//
// Invariants:
//  - Part nodes and serials hang on the line's key (RandomPosTran), drawn
//    unique within the document; a modified line's nodes move to its new key.
//  - Quantities per composite unit are compared exactly; stock and money in
//    Currency, prices rounded to the amount decimals (TruncDecimalAllow).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/cost_record.h"
#include "core/document_records.h"
#include "core/money.h"
#include "core/prompt_service.h"

struct TTransaccionData;

// One part row of the dialog (the sale's own: the product editors' line
// node is RegPartes).
struct RegParteVenta {
  std::string _Code, Descripcion;
  Currency _Cantidad;      // per composite unit
  RegCostos _RegCCosto;    // the part's cost record
  bool UsaSeriales = false, UsaLotes = false, UsaTallas = false, SinDecimales = false, OldItem = false;
  int32_t Clasificacion = 0;
  Currency ExistenciaAct;  // stock shown
  std::string Text;        // "%6.6d" + code in 30 + description in 60
};

// The row text: the 1-based position as "%6.6d", the code padded to 30 and
// the description padded to 60 characters.
std::string TextoParte(int position, const std::string& code, const std::string& description);

// What the stock test reads of a part.
struct TParteStock {
  int32_t Kind = 0;      // FI_CLASIFICACION
  std::string Descripcion;
  Currency Available;    // available stock in the source warehouse
  Currency Capacity;     // FI_CAPACIDAD
  Currency LooseStock;   // FX_EXISTENCIADETALLADA of the part's statistics row
};

// The tables.
class ISaleCompositeSource {
 public:
  virtual ~ISaleCompositeSource() = default;
  // The composite's standard parts (visible rows of Scompuesto) with the
  // parts' data and cost records, in order.
  virtual std::vector<RegParteVenta> PartesNormal(const std::string& code) = 0;
  // A part typed in the dialog, with its data and cost record; nothing
  // when it is not a product.
  virtual std::optional<RegParteVenta> Parte(const std::string& code) = 0;
  // A part product; nothing when it does not exist.
  virtual std::optional<TParteStock> StockParte(const std::string& code, int32_t warehouse) = 0;
  // The composite's cost record (FX_COSTOS of "B" + code, read fixed); zeros without one.
  virtual RegCostos CostosCompuesto(const std::string& code) = 0;
};

// The sales window.
class ISaleCompositeWindow {
 public:
  virtual ~ISaleCompositeWindow() = default;
  // InsideTheList(part, −1, mode) and InsideCompuesto(part) of the window.
  virtual Currency InsideTheList(const std::string& code, int mode) = 0;
  virtual Currency InsideCompuesto(const std::string& code) = 0;
  virtual void Message(const std::string& text, TMsgDlgType type) = 0;
  virtual void UsersMessage(int number) = 0;
  // The supervisor's key (MasterPassWordTransaction).
  virtual bool Supervisor() = 0;
  // ReviewPrecioDeVenta of the line against the parts' current and average cost.
  virtual void ReviewPrecioDeVenta(RegItemsProducto& line, Currency current_cost, Currency average_cost,
                                   const RegCostos& source) = 0;
};

class TSaleCompositeParts;

// The parts dialog, shown modally over the flow's state.
class IPartesCompuestoDialog {
 public:
  virtual ~IPartesCompuestoDialog() = default;
  virtual void Execute(TSaleCompositeParts& parts) = 0;
};

// The window's switches and state for one composite line.
struct TCompositeSettings {
  bool ManageSeriales = false, AllowChangeCompuestos = false, AllowNegative = false, ForceSeriales = false;
  bool WarmingExist = false, ShowExistencia = false, AllowPassWord = false, DisplayIVAGrid = false;
  std::string NameExistencia = "Existencia:";
  std::string DepositoNombre;    // the source warehouse's name
  int32_t Deposito = 0;          // the line's warehouse
  bool EsEnDolares = false;      // sale in the transaction currency
  Currency FactorLocal = Currency::FromInteger(1);
  int32_t SenderPrice = 0;       // price level of the document, 0 = "Precio 1"
  int32_t WindowKind = 11, SourceKind = 0, SourceStatus = 0;  // of the line being modified
  int AmountDecimals = 2;
};

class TSaleCompositeParts {
 public:
  // All must outlive the object.
  TSaleCompositeParts(TTransaccionData& data, ISaleCompositeSource& source, ISaleCompositeWindow& window)
      : data_(data), source_(source), window_(window) {}

  TCompositeSettings Settings;

  // ---- The dialog's state while a line is accepted.
  std::vector<RegParteVenta> Rows;
  bool ListEnabled = true;        // the list holds parts
  bool ReadOnly = false;          // _ReadOnly
  bool IncludePartes = false, IncludeSeriales = false, IncludeImpuestos = false;
  Currency ActualPrice;           // the line's price, later the computed cost
  Currency EditNewPrice;
  bool ChangedPartes = false;
  RegCostos SourceRegCosto;
  std::string SourceCode;
  std::string Caption;
  RegItemsProducto* Line = nullptr;  // NodosCompuesto
  int32_t LineKey = 0;

  // SerialesyPartesDelCompuesto: the whole flow for the accepted `line`
  // whose key is `key`; a modified line's nodes are first moved from
  // `previous_key`. False refuses the line.
  bool SerialesyPartesDelCompuesto(RegItemsProducto& line, int32_t key, int32_t previous_key, bool modify,
                                   IPartesCompuestoDialog& dialog);
  bool CheckExistenciaDePartes(Currency quantity);
  void InsertaPartesDelcompuesto(int32_t key, Currency quantity, bool modify);
  bool EsElMismoCompuesto(bool need_parts, const std::string& code, int32_t key);
  void ReloadPartesFromList(int32_t key);
  void DeleteCompuestos(int32_t key);
  // The parts shown as the composite's standard ones.
  void LoadPartesNormal(const std::string& code);

  // ---- Serials.
  int32_t GetTotSeriales(Currency units) const;
  void CleanAndLoadListaSerialesCompuestos(const std::string& code, int32_t key);
  void FirstSerialesAnteriores(const std::string& code, int32_t key);
  void SaveSerialesCompuesto(int32_t key);
  void DeleteSerialesCompuesto(const std::string& part);
  // Serials needed by part row `row` (line quantity × part quantity, whole).
  int32_t SerialesNecesarios(int row) const;
  // The chosen serials of part row `row` into the work list.
  void AsignarSeriales(int row, const std::vector<TRegBaseSerial>& chosen, int32_t source_sequence);

  // ---- The dialog's operations.
  // Includes a typed part (1 unit per composite unit); false with its message.
  bool IncluirParte(const std::string& code);
  void BorrarParte(int row);
  void SetCantidad(int row, Currency quantity);
  Currency CostoCompuestoCalculado(int mode) const;
  void RecalcularPrecios();
  // The part's price at the document's level, with taxes when IncludeImpuestos.
  Currency PrecioParte(const RegParteVenta& row) const;

  // ---- Hooks asked by the framework.
  // Whether a composite line of `lines` (the entry row left out) has parts
  // other than the standard ones; says so when it has.
  bool CompuestosModificados(const TDocumentEntries& lines);
  static bool LoadSerialesValidos(int32_t window_kind, int32_t status, int32_t kind);

  static constexpr const char* kModificados =
      "Transacciones con productos compuestos modificados no pueden ser guardadas.";

 private:
  Currency Rounded(Currency value) const;
  bool Flujo(RegItemsProducto& line, int32_t key, bool modify, IPartesCompuestoDialog& dialog);
  // Moves the nodes and serials of a modified line to its new key.
  void MoverClave(int32_t from, int32_t to);

  TTransaccionData& data_;
  ISaleCompositeSource& source_;
  ISaleCompositeWindow& window_;
};
