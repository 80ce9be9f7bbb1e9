/*
 * Keeps the list of codes associated with a product and works out which table rows that list calls
 * for. Load fills it from stored rows, so SourceCode, SourceReferencia and TipoInventario must be
 * set before; Incluir, Borrar, EditLine and Generar then change it in memory only. OldCode on a
 * line separates stored codes from those still to insert. RowsToInsert and RowsToDelete turn the
 * list into row changes, which SaveData and ReloadData apply to the table.
 */
#include "inventory/editors/unique_codes.h"

#include <stdexcept>
#include <utility>

#include "core/data/table_state_guard.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"

#include "core/kelvo_library.h"
#include "core/text_codec.h"

namespace {

// The code of `cell` among the product's rows; empty when none.
std::string CodeOf(const std::vector<TCodeRow>& rows, const std::string& cell) {
  // The first match wins when several rows name the same lot or cell.
  for (const TCodeRow& row : rows) {
    if (row.LoteTalla == cell) return row.Code;
  }
  return {};
}

}  // namespace

std::string UniqueCodesModel::LineText(const TNodoUnico& line) {
  return line.CodeOferta > 0 ? line.CodeNodo + kCodigoOferta : line.CodeNodo;
}

// Comparisons are exact, so typed codes pass through here first; stored codes and SourceCode are
// compared as they stand.
std::string UniqueCodesModel::Upper(const std::string& code) const {
  return AnsiUpperCase(TrimI(code, false, '\0'));
}

// EditLine passes its own index as except, so that a line does not clash with itself; -1 excludes
// no line.
bool UniqueCodesModel::Listed(const std::string& code, int except) const {
  for (int index = 0; index < static_cast<int>(lines_.size()); ++index) {
    if (index != except && lines_[index].CodeNodo == code) return true;
  }
  return false;
}

int UniqueCodesModel::Load(const std::vector<TCodeRow>& product_rows, const std::vector<std::string>& cells) {
  lines_.clear();
  YaLoad = true;
  GenerarEnabled = false;
  if (SourceCode.empty()) return 0;
  const std::string reference = TrimI(SourceReferencia, false, '\0');
  // The product's own code and reference stay off the list because RowsToInsert adds them itself.
  // An empty code is not own, which keeps lots and cells without a code listed.
  const auto own = [&](const std::string& code) {
    return !code.empty() && (code == SourceCode || (!reference.empty() && code == reference));
  };
  if (TipoInventario == 0) {
    for (const TCodeRow& row : product_rows) {
      if (own(row.Code)) continue;
      // A row with Tipo above 0 is listed but cannot be deleted; LineText marks it as an offer.
      lines_.push_back({row.Code, {}, true, row.Tipo <= 0, row.Tipo});
    }
    return 0;
  }
  for (const std::string& cell : cells) {
    const std::string code = CodeOf(product_rows, cell);
    if (own(code)) continue;
    lines_.push_back({code, cell, true, true, 0});
  }
  if (lines_.empty()) return kMsgSinInformacion;
  GenerarEnabled = !_ReadOnly;
  return 0;
}

void UniqueCodesModel::AddMissingLots(const std::vector<TCodeRow>& product_rows, const std::vector<std::string>& lots) {
  for (const std::string& lot : lots) {
    bool present = false;
    // Lines added in this loop are scanned too, so a lot named twice is added once. Lines already
    // present keep their typed codes.
    for (const TNodoUnico& line : lines_) present = present || line.CodeTalla == lot;
    if (!present) lines_.push_back({CodeOf(product_rows, lot), lot, true, true, 0});
  }
  if (!lines_.empty()) GenerarEnabled = !_ReadOnly;
}

// HasShow must fall together with the list: were it still true, ReloadData would take the empty
// list as a wish to delete the product's rows with Tipo 0 or below.
void UniqueCodesModel::CleanForm() {
  lines_.clear();
  YaLoad = false;
  HasShow = false;
  GenerarEnabled = false;
}

bool UniqueCodesModel::OkCodigoUnico(const std::string& code, bool check_offers, std::string* message) const {
  const std::string text = Upper(code);
  if (message != nullptr) message->clear();
  // The offers check comes last, so OffersAccept is asked only about a code that has passed the
  // list checks.
  if (text.empty() || text == SourceCode || text == TrimI(SourceReferencia, false, '\0') || Listed(text) ||
      (check_offers && OffersAccept && !OffersAccept(text))) {
    if (message != nullptr && !text.empty()) *message = kCodigoExisteUnico + SourceCode + ">";
    return false;
  }
  const std::optional<std::string> owner = OwnerOf ? OwnerOf(text) : std::nullopt;
  // A code stored for this same product passes, so one removed from the list can be included again
  // before saving.
  if (owner && *owner != SourceCode) {
    if (message != nullptr) *message = kCodigoExisteUnico + *owner + ">";
    return false;
  }
  return true;
}

std::string UniqueCodesModel::Incluir(const std::string& code) {
  std::string message;
  if (!OkCodigoUnico(code, true, &message)) return message;
  lines_.push_back({Upper(code), {}, false, true, 0});
  return {};
}

int UniqueCodesModel::Borrar(int index) {
  // An index outside the list, such as -1 for no selection, does nothing and reports no error.
  if (index < 0 || index >= static_cast<int>(lines_.size())) return 0;
  // A lot or cell keeps its line and loses only the code. The stored row goes later, when
  // ReloadData finds its code no longer listed.
  if (TipoInventario != 0) {
    lines_[index].CodeNodo.clear();
    lines_[index].OldCode = false;
    return 0;
  }
  if (!lines_[index].CanDelete) return kMsgNoEliminable;
  lines_.erase(lines_.begin() + index);
  return 0;
}

std::string UniqueCodesModel::EditLine(int index, const std::string& text) {
  // Unlike Borrar, this throws std::out_of_range for an index outside the list.
  TNodoUnico& line = lines_.at(index);
  const std::string code = Upper(text);
  if (code.empty()) {
    line.CodeNodo.clear();
    line.OldCode = false;
    return {};
  }
  const std::optional<std::string> owner = OwnerOf ? OwnerOf(code) : std::nullopt;
  if (code == SourceCode || code == TrimI(SourceReferencia, false, '\0') || Listed(code, index) ||
      (owner && *owner != SourceCode)) {
    return kCodigoExisteEnLinea;
  }
  // Committing the text unchanged leaves OldCode alone, so a stored code is not queued for
  // insertion again.
  if (code != line.CodeNodo) line.OldCode = false;
  line.CodeNodo = code;
  return {};
}

void UniqueCodesModel::Generar() {
  if (TipoInventario == 0) return;
  // The digits of the line count set the zero padding: with 12 lines and SourceCode "A7", the
  // third line gets "A703". The number is the line's position, so lines that already have a code
  // use up theirs.
  const std::size_t width = std::to_string(lines_.size()).size();
  for (std::size_t index = 0; index < lines_.size(); ++index) {
    TNodoUnico& line = lines_[index];
    if (!line.CodeNodo.empty()) continue;
    std::string suffix = line.CodeTalla;
    if (TipoInventario == 2) {
      suffix = std::to_string(index + 1);
      suffix.insert(0, width - suffix.size(), '0');
    }
    const std::string candidate = SourceCode + suffix;
    // A refused candidate leaves the line without a code and no other is tried. Codes given
    // earlier in this loop are already listed and count as taken.
    if (!OkCodigoUnico(candidate, true, nullptr)) continue;
    line.CodeNodo = Upper(candidate);
    line.OldCode = false;
  }
}

std::vector<TCodeRow> UniqueCodesModel::RowsToInsert(bool is_new) const {
  std::vector<TCodeRow> rows;
  const bool by_cell = TipoInventario == 1 || TipoInventario == 2;
  if (is_new) {
    for (const TNodoUnico& line : lines_) {
      if (line.OldCode || line.CodeNodo.empty()) continue;
      rows.push_back({line.CodeNodo, SourceCode, 0, by_cell ? line.CodeTalla : std::string()});
    }
    // The own code is not among the lines, so it is added here, without a lot or cell.
    rows.push_back({SourceCode, SourceCode, 0, {}});
  }
  const std::string reference = TrimI(SourceReferencia, false, '\0');
  // If the reference equals SourceCode the list holds that code twice; SaveData finds the first
  // one stored and skips the second.
  if (!reference.empty()) rows.push_back({reference, SourceCode, 0, {}});
  return rows;
}

std::vector<TCodeRow> UniqueCodesModel::RowsToDelete(const std::vector<TCodeRow>& product_rows) const {
  std::vector<TCodeRow> rows;
  for (const TCodeRow& row : product_rows) {
    // The own code and reference are not listed either, so their rows are returned for deletion
    // when Tipo is 0 or below. ReloadData relies on the SaveData call that follows to put them
    // back.
    if (row.Tipo > 0 || Listed(row.Code)) continue;
    rows.push_back(row);
  }
  return rows;
}

// --- The code table ---

std::vector<TCodeRow> UniqueCodesModel::ProductRows(nuxtor::TNUXTORTable& codes, const std::string& product) {
  std::vector<TCodeRow> rows;
  TTableStateGuard guard(codes);
  codes.SetIndexName("KEY_PRODUCTO");
  const nuxtor::TKeyValues key{nuxtor::Variant(product)};
  // The same key as both limits narrows the table to this one product.
  codes.SetRange(key, key);
  for (codes.First(); !codes.Eof(); codes.Next()) {
    rows.push_back({codes.FieldByName("FBARRA_CODE")->AsString(), codes.FieldByName("FBARRA_PRODUCTO")->AsString(),
                    codes.FieldByName("FBARRA_TIPO")->AsInteger(), codes.FieldByName("FBARRA_LOTETALLA")->AsString()});
  }
  codes.CancelRange();
  return rows;
}

std::optional<std::string> UniqueCodesModel::OwnerIn(nuxtor::TNUXTORTable& codes, const std::string& code) {
  TTableStateGuard guard(codes);
  codes.SetIndexName("");
  if (!codes.FindKey({nuxtor::Variant(code)})) return std::nullopt;
  return codes.FieldByName("FBARRA_PRODUCTO")->AsString();
}

void UniqueCodesModel::SaveData(nuxtor::TNUXTORTable& codes, bool is_new) const {
  const std::string reference = TrimI(SourceReferencia, false, '\0');
  for (const TCodeRow& row : RowsToInsert(is_new)) {
    const bool own = row.Code == SourceCode || row.Code == reference;
    // Checked first: an insert over an existing key would fail only at the
    // post, after the engine has complained.
    if (const std::optional<std::string> owner = OwnerIn(codes, row.Code)) {
      // Also covers a code included again while its row was still stored: the row is already right
      // and needs no insert.
      if (own || *owner == SourceCode) continue;
      throw std::runtime_error(kCodigoExisteUnico + *owner + "> : " + row.Code);
    }
    codes.Append();
    try {
      codes.FieldByName("FBARRA_CODE")->SetAsString(row.Code);
      codes.FieldByName("FBARRA_PRODUCTO")->SetAsString(row.Producto);
      codes.FieldByName("FBARRA_TIPO")->SetAsInteger(row.Tipo);
      if (TipoInventario == 1 || TipoInventario == 2) codes.FieldByName("FBARRA_LOTETALLA")->SetAsString(row.LoteTalla);
      codes.Post();
    } catch (...) {
      // Drops the half-filled row so the table is not left in insert mode, whether the loop goes
      // on or the error is passed up.
      codes.Cancel();
      if (own) continue;
      throw;
    }
  }
}

void UniqueCodesModel::ReloadData(nuxtor::TNUXTORTable& codes) const {
  // A list never shown may not have been loaded, so its gaps say nothing about what to delete;
  // only the reference is saved.
  if (!HasShow) {
    SaveData(codes, false);
    return;
  }
  {
    TTableStateGuard guard(codes);
    codes.SetIndexName("");
    // ProductRows hands back copies, so the deletions do not disturb a walk over the table.
    // Deleting comes before SaveData, which would otherwise skip the own code as stored and then
    // lose it.
    for (const TCodeRow& row : RowsToDelete(ProductRows(codes, SourceCode))) {
      if (codes.FindKey({nuxtor::Variant(row.Code)})) codes.Delete();
    }
  }
  SaveData(codes, true);
}
