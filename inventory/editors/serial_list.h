// SerialList: the serial numbers a product carries in stock, as the serial
// editor holds them between its load and the product's save, with no
// display. Serials are kept in upper case; a hash set beside the list finds
// one without a scan. Ranges, files and single serials all go through one
// inclusion (the editor's ReviewNewSerial), against a limit taken from the
// product's stock.
//
// Invariants:
//  1. Writing (SaveData, RebuildData) changes nothing of the list, nor the
//     deleted serials (Borrados): a save rolled back and run again writes
//     the same rows. Only Clear empties them.
//  2. A serial row that cannot be written raises: the product's save fails
//     whole.
//  3. Comparisons with stored serials ignore case.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/money.h"

namespace nuxtor {
class TNUXTORTable;
}

// FS_TIPO of a product's serial in stock.
inline constexpr int kSerialEnStock = 2;
// Above this many numbers (end − start) a range shows its progress.
inline constexpr int64_t kRangeSinProgreso = 20;

// One listed serial.
struct TSerialNode {
  std::string Code;       // upper case
  std::string Deposito;   // warehouse code as text; empty: none
  bool Origen = false;    // read from the table
  bool EstaBorrado = false;  // the stored row is hidden
};

// What a range or a file gave.
enum class TIncludeResult {
  Done,
  Interrupted,    // the user stopped it; what was included stays
  Limit,          // message 23 (a range: then 24); nothing included
  NotIncrementable,  // message 24; nothing included
  Unreadable,     // "Los seriales no pueden ser leidos."
};

// The hooks of a long inclusion.
struct TIncludeHooks {
  std::function<void(int64_t maximum)> Begin;  // progress shown (ranges above 20)
  std::function<void()> Step;
  std::function<void()> End;
  // Asked between numbers: true stops the loop (a pending key or click the
  // user confirmed).
  std::function<bool()> Stop;
};

// A stock line as the serial limit reads it.
struct TStockUnits {
  int32_t Deposito = 0;
  Currency Existencia;
};

class SerialList {
 public:
  // ---- The list.
  int Count() const { return static_cast<int>(nodes_.size()); }
  const TSerialNode& Node(int index) const { return nodes_[static_cast<size_t>(index)]; }
  const std::vector<TSerialNode>& Nodes() const { return nodes_; }
  const std::vector<TSerialNode>& Borrados() const { return borrados_; }
  // The index of the serial (any case), or −1.
  int Find(const std::string& serial) const;
  bool ExistKey(const std::string& serial) const { return Find(serial) >= 0; }
  // Appends the node, its text trimmed and upper-cased; false when listed.
  bool Add(TSerialNode node);
  // Room for `more` serials (a range about to be included).
  void Reserve(int64_t more);
  // Removes a serial; a stored one is kept in Borrados.
  void Remove(int index);
  // Empties the list and Borrados (CleanList).
  void Clear();
  // The serials of `deposito` (every one when empty).
  int CountIn(const std::string& deposito) const;
  bool HaCambiado = false;

  // ---- Inclusion. `include` is the editor's ReviewNewSerial.
  using TInclude = std::function<void(const std::string& serial)>;
  // The range From–To: the trailing digit runs, numbered at From's width,
  // prefixed with what precedes From's digits (and with `prefijo`/`sufijo`
  // around it when `affixes`). `max_allow` negative: no limit; `active` the
  // serials that count against it.
  static TIncludeResult IncluirSeriales(const std::string& from, const std::string& to, const std::string& prefijo,
                                        const std::string& sufijo, bool affixes, int32_t max_allow, int32_t active,
                                        const TIncludeHooks& hooks, const TInclude& include);
  // The lines of a text file (UTF-8 when valid, else Windows-1252); blank
  // lines count against the limit and include nothing; each line is cut to
  // `width` characters.
  static TIncludeResult IncluirArchivo(const std::string& bytes, int width, int32_t max_allow, int32_t active,
                                       const TInclude& include);
  // The file's text as lines.
  static std::vector<std::string> FileLines(const std::string& bytes);

  // ---- The table (Sseriales on its primary index).
  struct TLoadOptions {
    bool Borrados = false;       // hidden rows listed too (AllowSerialesBorrados)
    bool FilterDeposito = false;  // only `Deposito`'s rows
    std::string Deposito;        // the selected warehouse
    std::string SourceFilter;    // SourceFilterDeposito
    std::function<bool(const std::string&)> Accept;  // OkSerialDelCliente
  };
  // Lists the rows `range` selects (the editor's SetRangeDisponibles);
  // clears HaCambiado.
  void LoadData(nuxtor::TNUXTORTable& table, const std::function<void(nuxtor::TNUXTORTable&)>& range,
                const TLoadOptions& options);
  // Inserts the listed serials that are not stored yet (only when changed).
  void SaveData(nuxtor::TNUXTORTable& table, const std::string& code) const;
  // Stored rows of listed serials become visible, of deleted ones hidden;
  // then SaveData (only when changed). No row is deleted.
  void RebuildData(nuxtor::TNUXTORTable& table, const std::string& code) const;

 private:
  std::vector<TSerialNode> nodes_;
  std::vector<TSerialNode> borrados_;
  std::unordered_map<std::string, int> index_;  // upper-cased serial → list index
};

// The trailing run of digits of a text ("" when none).
std::string TrailingDigits(const std::string& text);
// The serial limit from the stock editor's lines: the whole units of
// every line, or only of `deposito`'s when it is given.
int32_t MaxSerialesFromLines(const std::vector<TStockUnits>& lines, const std::string& deposito);
// The same from the product's visible stock rows (SinvDep).
int32_t MaxSerialesFromTable(nuxtor::TNUXTORTable& stock, const std::string& code, const std::string& deposito);
