/*
 * Keeps a product's serial numbers in memory and carries the changes to the serial table. Nodes
 * sit in a vector, with an index from each normalised code to its position, and the two are always
 * changed together. Serials come from LoadData, or as text that the two inclusion methods hand to
 * a callback one at a time without adding it themselves. Removed table rows are remembered so that
 * RebuildData can hide them, not delete them, before it calls SaveData to append what the table
 * lacks. Both writers return at once while HaCambiado is false.
 */
#include "inventory/editors/serial_list.h"

#include <algorithm>
#include <charconv>
#include <unordered_set>

#include "core/data/table_state_guard.h"
#include "core/text_codec.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"

namespace {

std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

bool Blank(char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n'; }

// Upper case; plain ASCII (nearly every serial) without the code page.
std::string Key(std::string text) {
  if (!text.empty() && (Blank(text.front()) || Blank(text.back()))) text = Trim(text);
  for (char& ch : text) {
    if (static_cast<unsigned char>(ch) >= 0x80) return AnsiUpperCase(text);
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  }
  return text;
}

// Currency is scaled by 10000 and the division drops the fraction: 2.9999 is held as 29999 and
// gives 2.
int32_t WholeUnits(Currency value) { return static_cast<int32_t>(value.Scaled() / 10000); }

bool ValidUtf8(const std::string& bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    size_t more = 0;
    if (c >= 0x80) {
      if (c >= 0xC2 && c <= 0xDF) {
        more = 1;
      } else if ((c & 0xF0) == 0xE0) {
        more = 2;
      } else if (c >= 0xF0 && c <= 0xF4) {
        more = 3;
      } else {
        return false;
      }
    }
    // A sequence cut off by the end of the text is invalid; this also keeps the loop below inside
    // the string.
    if (i + more >= bytes.size()) return false;
    for (size_t k = 1; k <= more; ++k)
      if ((static_cast<unsigned char>(bytes[i + k]) >> 6) != 0x2) return false;
    i += more + 1;
  }
  return true;
}

// Range (2, code) on the primary index of the serial table.
void ProductRange(nuxtor::TNUXTORTable& table, const std::string& code) {
  table.SetIndexName("");
  const nuxtor::TKeyValues key{nuxtor::Variant(kSerialEnStock), nuxtor::Variant(code)};
  table.SetRange(key, key);
}

}  // namespace

// Only digits at the very end count: "A1-007" gives "007" and "12B" gives an empty string.
std::string TrailingDigits(const std::string& text) {
  size_t start = text.size();
  while (start > 0 && text[start - 1] >= '0' && text[start - 1] <= '9') --start;
  return text.substr(start);
}

// ---- The list.

int SerialList::Find(const std::string& serial) const {
  const auto found = index_.find(Key(serial));
  return found == index_.end() ? -1 : found->second;
}

bool SerialList::Add(TSerialNode node) {
  node.Code = Key(std::move(node.Code));
  // The index entry takes Count() before the node is pushed, which is the position the node is
  // about to get. An empty code or one already listed is refused and changes nothing; "ab1 " and
  // "AB1" are the same serial.
  if (node.Code.empty() || !index_.try_emplace(node.Code, Count()).second) return false;
  nodes_.push_back(std::move(node));
  return true;
}

void SerialList::Reserve(int64_t more) {
  // The clamp keeps a negative count from turning into a huge size and a very long range from
  // claiming its memory up front.
  const size_t total = nodes_.size() + static_cast<size_t>(std::clamp<int64_t>(more, 0, 1000000));
  nodes_.reserve(total);
  index_.reserve(total);
}

void SerialList::Remove(int index) {
  if (index < 0 || index >= Count()) return;
  TSerialNode node = std::move(nodes_[static_cast<size_t>(index)]);
  nodes_.erase(nodes_.begin() + index);
  index_.erase(node.Code);
  // Nodes after the erased one moved down by one: removing index 1 of 4 turns positions 2 and 3
  // into 1 and 2.
  for (auto& [key, position] : index_)
    if (position > index) --position;
  // Only nodes marked Origen are remembered. One without the mark has no row to hide, so
  // forgetting it is enough.
  if (node.Origen) borrados_.push_back(std::move(node));
  HaCambiado = true;
}

void SerialList::Clear() {
  nodes_.clear();
  index_.clear();
  borrados_.clear();
  HaCambiado = false;
}

int SerialList::CountIn(const std::string& deposito) const {
  if (deposito.empty()) return Count();
  int count = 0;
  for (const TSerialNode& node : nodes_) count += node.Deposito == deposito;
  return count;
}

// ---- Inclusion.

TIncludeResult SerialList::IncluirSeriales(const std::string& from, const std::string& to, const std::string& prefijo,
                                           const std::string& sufijo, bool affixes, int32_t max_allow, int32_t active,
                                           const TIncludeHooks& hooks, const TInclude& include) {
  // From "AB098" to "AB101" the digits are "098" and "101", giving AB098, AB099, AB100 and AB101.
  // The text before the digits comes from `from` alone, and numbers are padded to the width of its
  // digits.
  const std::string first = TrailingDigits(from), last = TrailingDigits(to);
  if (first.empty() || last.empty()) return TIncludeResult::NotIncrementable;
  int64_t start = 0, end = 0;
  if (std::from_chars(first.data(), first.data() + first.size(), start).ec != std::errc() ||
      std::from_chars(last.data(), last.data() + last.size(), end).ec != std::errc())
    return TIncludeResult::NotIncrementable;
  // Computed in 128 bits because a range from 0 to the largest int64_t holds one value more than
  // int64_t can count. A reversed range counts 0 and includes nothing.
  const __int128 count = end >= start ? static_cast<__int128>(end) - start + 1 : 0;
  // A negative max_allow means no limit. With 10 allowed and 7 active, a range of 4 is refused
  // whole, since 10 < 11, before anything is included.
  if (max_allow >= 0 && max_allow < count + active) return TIncludeResult::Limit;
  const std::string prefix = from.substr(0, from.size() - first.size());
  const bool progress = end >= start && end - start > kRangeSinProgreso;
  if (progress && hooks.Begin) hooks.Begin(end - start);
  TIncludeResult result = TIncludeResult::Done;
  std::string number;
  for (int64_t n = start; count > 0; ++n) {
    // Stopping keeps the serials already passed to `include`, and the End hook still runs.
    if (hooks.Stop && hooks.Stop()) {
      result = TIncludeResult::Interrupted;
      break;
    }
    number = std::to_string(n);
    if (number.size() < first.size()) number.insert(0, first.size() - number.size(), '0');
    include(affixes ? prefijo + prefix + number + sufijo : prefix + number);
    if (progress && hooks.Step) hooks.Step();
    // Leaving here, before ++n, avoids overflow when `end` is the largest int64_t.
    if (n == end) break;
  }
  if (progress && hooks.End) hooks.End();
  return result;
}

std::vector<std::string> SerialList::FileLines(const std::string& bytes) {
  const std::string text = ValidUtf8(bytes) ? bytes : Win1252ToUtf8(bytes);
  std::vector<std::string> lines;
  size_t begin = 0;
  while (begin < text.size()) {
    size_t end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(begin, end - begin);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    // A newline at the end of the text adds no empty line, but blank lines between others are
    // kept: "A\n\nB\n" gives three lines.
    begin = end + 1;
  }
  return lines;
}

TIncludeResult SerialList::IncluirArchivo(const std::string& bytes, int width, int32_t max_allow, int32_t active,
                                          const TInclude& include) {
  const std::vector<std::string> lines = FileLines(bytes);
  if (max_allow >= 0 && static_cast<int64_t>(max_allow) < static_cast<int64_t>(lines.size()) + active)
    return TIncludeResult::Limit;
  for (const std::string& line : lines) {
    const std::string serial = Utf8Left(Trim(line), static_cast<size_t>(width));
    if (!serial.empty()) include(serial);
  }
  return TIncludeResult::Done;
}

// ---- The table.

void SerialList::LoadData(nuxtor::TNUXTORTable& table, const std::function<void(nuxtor::TNUXTORTable&)>& range,
                          const TLoadOptions& options) {
  nodes_.clear();
  index_.clear();
  TTableStateGuard guard(table);
  table.Refresh();
  range(table);
  for (table.First(); !table.Eof(); table.Next()) {
    const bool visible = table.FieldByName("FS_VISIBLE")->AsBoolean();
    if (!visible && !options.Borrados) continue;
    nuxtor::TField* warehouse = table.FieldByName("FS_DEPOSITO");
    const std::string deposito = warehouse->IsNull() ? std::string() : warehouse->AsString();
    // An exact filter with an empty Deposito keeps only rows without a warehouse. The looser
    // SourceFilter lets those rows through as well: with "3" it keeps rows of warehouse 3 and rows
    // with none, and drops those of 4.
    if (options.FilterDeposito ? deposito != options.Deposito
                               : !options.SourceFilter.empty() && !deposito.empty() && deposito != options.SourceFilter)
      continue;
    const std::string serial = table.FieldByName("FS_SERIAL")->AsString();
    if (options.Accept && !options.Accept(serial)) continue;
    Add({serial, deposito, true, !visible});
  }
  HaCambiado = false;
}

void SerialList::SaveData(nuxtor::TNUXTORTable& table, const std::string& code) const {
  if (!HaCambiado) return;
  TTableStateGuard guard(table);
  table.Refresh();
  ProductRange(table, code);
  std::unordered_set<std::string> stored;
  // Hidden rows are collected too, so a serial whose row is merely hidden is not appended a second
  // time.
  for (table.First(); !table.Eof(); table.Next()) stored.insert(Key(table.FieldByName("FS_SERIAL")->AsString()));
  table.CancelRange();
  for (const TSerialNode& node : nodes_) {
    if (node.Origen || !stored.insert(node.Code).second) continue;
    table.Append();
    table.FieldByName("FS_TIPO")->SetAsInteger(kSerialEnStock);
    table.FieldByName("FS_CODIGOP")->SetAsString(code);
    table.FieldByName("FS_SERIAL")->SetAsString(node.Code);
    table.FieldByName("FS_VISIBLE")->SetAsBoolean(true);
    if (!node.Deposito.empty()) table.FieldByName("FS_DEPOSITO")->SetAsInteger(std::stoi(node.Deposito));
    table.Post();
  }
}

void SerialList::RebuildData(nuxtor::TNUXTORTable& table, const std::string& code) const {
  if (!HaCambiado) return;
  {
    std::unordered_set<std::string> deleted;
    for (const TSerialNode& node : borrados_) deleted.insert(node.Code);
    TTableStateGuard guard(table);
    table.Refresh();
    ProductRange(table, code);
    for (table.First(); !table.Eof(); table.Next()) {
      const std::string serial = Key(table.FieldByName("FS_SERIAL")->AsString());
      nuxtor::TField* visible = table.FieldByName("FS_VISIBLE");
      bool wanted = visible->AsBoolean();
      // The list is checked first, so a serial removed and then typed in again stays visible
      // although borrados_ still holds it. A row found in neither keeps its state.
      if (index_.contains(serial)) {
        wanted = true;
      } else if (deleted.contains(serial)) {
        wanted = false;
      }
      if (wanted == visible->AsBoolean()) continue;
      table.Edit();
      visible->SetAsBoolean(wanted);
      table.Post();
    }
  }
  // Runs after the guard's block has ended, and after listed serials with hidden rows were made
  // visible, so only those without a row are appended.
  SaveData(table, code);
}

// ---- The limit.

int32_t MaxSerialesFromLines(const std::vector<TStockUnits>& lines, const std::string& deposito) {
  // Fractions are dropped line by line, not from the sum: two lines of 1.5 units allow 2 serials,
  // not 3.
  int32_t total = 0;
  for (const TStockUnits& line : lines)
    if (deposito.empty() || std::to_string(line.Deposito) == deposito) total += WholeUnits(line.Existencia);
  return total;
}

int32_t MaxSerialesFromTable(nuxtor::TNUXTORTable& stock, const std::string& code, const std::string& deposito) {
  TTableStateGuard guard(stock);
  stock.Refresh();
  stock.SetIndexName("");
  nuxtor::TKeyValues key{nuxtor::Variant(4), nuxtor::Variant(code)};
  // Without a warehouse the key stops at the code, so the range spans the product's lines in all
  // warehouses.
  if (!deposito.empty()) key.push_back(nuxtor::Variant(std::stoi(deposito)));
  stock.SetRange(key, key);
  int32_t total = 0;
  for (stock.First(); !stock.Eof(); stock.Next())
    if (stock.FieldByName("FT_VISIBLE")->AsBoolean()) total += WholeUnits(stock.FieldByName("FT_EXISTENCIA")->AsCurrency());
  return total;
}
