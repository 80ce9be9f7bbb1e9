/*
 * Implements the named field and index definitions and the collections that own them. Setters end
 * in Changed, which reaches the collection's ItemChanged; that either notifies the dataset and
 * then OnUpdate, or only notes the change while an update is open. Both Add methods use such an
 * update so that a definition built in several steps gives one signal. Names are compared without
 * regard to case, through the code page when they are not plain ASCII.
 */
#include "engine/dataset/db_defs.h"

#include <algorithm>

#include "engine/dataset/ansi_text.h"
#include "engine/dataset/component.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/locale_collation.h"

namespace nuxtor {

namespace {

// Names and field lists compared without regard to case, letters of the
// code page included.
bool SameText(std::string_view a, std::string_view b) {
  const auto same = [](std::string_view x, std::string_view y) {
    return x.size() == y.size() &&
           std::equal(x.begin(), x.end(), y.begin(), [](char l, char r) { return UpperCaseChar(l) == UpperCaseChar(r); });
  };
  // Names in plain ASCII, nearly all of them, are their own code-page text:
  // compared without converting (a field lookup compares a name with every
  // field's, at every open).
  const auto ascii = [](std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  };
  if (ascii(a) && ascii(b)) return same(a, b);
  // Letters beyond ASCII take several bytes in UTF-8 and cannot be folded byte by byte, so both
  // texts are converted first, even if only one needs it.
  return same(Utf8ToAnsi(a), Utf8ToAnsi(b));
}

}  // namespace

std::vector<std::string> SplitNameList(std::string_view list) {
  std::vector<std::string> names;
  size_t start = 0;
  // An end equal to the size is still a valid start and gives an empty name, which is dropped. "A;
  // B;;" yields "A" and "B".
  while (start <= list.size()) {
    size_t end = list.find(';', start);
    if (end == std::string_view::npos) end = list.size();
    std::string_view name = list.substr(start, end - start);
    while (!name.empty() && static_cast<unsigned char>(name.front()) <= ' ') name.remove_prefix(1);
    while (!name.empty() && static_cast<unsigned char>(name.back()) <= ' ') name.remove_suffix(1);
    if (!name.empty()) names.emplace_back(name);
    start = end + 1;
  }
  return names;
}

// The character after the match must end a name: "A;B" leads "A;B;C" but not "A;BC". The order of
// the fields counts, so "B;A" does not lead "A;B".
bool FieldsLeadIndex(std::string_view list, std::string_view fields) {
  if (list.size() < fields.size() || !SameText(list.substr(0, fields.size()), fields)) return false;
  return list.size() == fields.size() || list[fields.size()] == ';';
}

void DatabaseError(const std::string& message, const TComponent* component) {
  if (component != nullptr && !component->Name().empty()) throw EDatabaseError(component->Name() + ": " + message);
  throw EDatabaseError(message);
}

// ---- Items and collections ------------------------------------------------------------

void TNamedItem::SetName(std::string_view name) {
  // The comparison is exact, so a change of case alone is stored and signalled.
  if (name == FName) return;
  FName = std::string(name);
  Changed();
}

// Searches by identity on each call, so the result follows insertions and removals. An item that
// has its collection set but is not yet inserted gives -1.
int32_t TNamedItem::Index() const {
  if (FCollection == nullptr) return -1;
  for (int32_t i = 0; i < FCollection->Count(); ++i) {
    if (FCollection->ItemAt(i) == this) return i;
  }
  return -1;
}

void TNamedItem::Changed() {
  if (FCollection != nullptr) FCollection->ItemChanged();
}

void TNamedItem::AssignError(const TNamedItem& source) const {
  DatabaseError("Cannot assign a " + source.ClassName() + " to a " + ClassName());
}

int32_t TDefCollection::IndexOf(std::string_view name) const {
  for (int32_t i = 0; i < Count(); ++i) {
    if (SameText(ItemAt(i)->Name(), name)) return i;
  }
  return -1;
}

void TDefCollection::Clear() {
  if (FItems.empty()) return;
  FItems.clear();
  ItemChanged();
}

void TDefCollection::Delete(int32_t index) {
  FItems.erase(FItems.begin() + index);
  ItemChanged();
}

void TDefCollection::EndUpdate() {
  // An EndUpdate without a matching BeginUpdate does nothing. Of nested updates only the outermost
  // signals, and only if something changed.
  if (FUpdateCount > 0 && --FUpdateCount == 0 && FChangedDuringUpdate) ItemChanged();
}

TNamedItem* TDefCollection::InsertItem(std::unique_ptr<TNamedItem> item, int32_t position) {
  // Any position out of range means the end, which is how the Add methods append with -1.
  if (position < 0 || position > Count()) position = Count();
  item->FCollection = this;
  // Taken before the move below, which leaves `item` empty.
  TNamedItem* inserted = item.get();
  FItems.insert(FItems.begin() + position, std::move(item));
  ItemChanged();
  return inserted;
}

void TDefCollection::RemoveItem(TNamedItem* item) {
  auto found = std::find_if(FItems.begin(), FItems.end(), [item](const auto& own) { return own.get() == item; });
  if (found == FItems.end()) return;
  FItems.erase(found);
  ItemChanged();
}

void TDefCollection::ItemChanged() {
  if (FUpdateCount > 0) {
    FChangedDuringUpdate = true;
    return;
  }
  // Cleared before the calls below, so that a listener which opens and closes an update without
  // changing anything does not set off another signal.
  FChangedDuringUpdate = false;
  if (FDataSet != nullptr) FDataSet->DefChanged(*this);
  if (OnUpdate) OnUpdate(*this);
}

// ---- Field definitions -----------------------------------------------------------------

void TFieldDef::SetDataType(TFieldType value) {
  FDataType = value;
  FPrecision = 0;
  // The bound keeps a type value outside the TypeSizes table from reading past it; such a type
  // gets size 0.
  FSize = value < kFieldTypeCount ? TypeSizes[value] : 0;
  Changed();
}

void TFieldDef::SetSize(int32_t value) {
  FSize = value;
  Changed();
}

void TFieldDef::SetPrecision(int32_t value) {
  FPrecision = value;
  Changed();
}

void TFieldDef::SetAttributes(TFieldAttributes value) {
  FAttributes = value;
  Changed();
}

void TFieldDef::SetRequired(bool value) {
  if (value) {
    FAttributes.Include(faRequired);
  } else {
    FAttributes.Exclude(faRequired);
  }
  Changed();
}

void TFieldDef::SetInternalCalcField(bool value) {
  FInternalCalcField = value;
  Changed();
}

void TFieldDefs::Add(std::string_view name, TFieldType data_type, int32_t size, bool required) {
  if (name.empty()) DatabaseError("Field name missing", DataSetComponent());
  BeginUpdate();
  TFieldDef* def = AddFieldDef();
  try {
    // The definition is already in the collection, so Index() is its real position: the third one
    // gets number 3.
    def->SetFieldNo(def->Index() + 1);
    def->SetName(name);
    def->SetDataType(data_type);
    // Has to follow SetDataType, which overwrites the size with the type's default.
    def->SetSize(size);
    def->SetRequired(required);
  } catch (...) {
    // Takes the half-built definition out again before the update closes, so listeners never see
    // it. They still get a signal if this is the outermost update.
    RemoveItem(def);
    EndUpdate();
    throw;
  }
  EndUpdate();
}

TFieldDef* TFieldDefs::AddFieldDef() {
  return static_cast<TFieldDef*>(InsertItem(std::make_unique<TFieldDef>(this), -1));
}

TFieldDef* TFieldDefs::Find(std::string_view name) const {
  const int32_t index = IndexOf(name);
  if (index < 0) DatabaseError("Field '" + std::string(name) + "' not found", DataSetComponent());
  return Items(index);
}

void TFieldDefs::Update() {
  if (Updated() || DataSet() == nullptr) return;
  DataSet()->InitFieldDefs();
  // Reached only when the fill succeeded; after an exception the next Update tries again.
  SetUpdated(true);
}

// ---- Index definitions -----------------------------------------------------------------

std::string TIndexDef::Fields() const { return FOptions.Contains(ixExpression) ? std::string() : FFields; }

void TIndexDef::SetFields(std::string_view value) {
  // The same text still goes on when it is stored as an expression, because the index must then
  // become a field index.
  if (value == FFields && !FOptions.Contains(ixExpression)) return;
  FOptions.Exclude(ixExpression);
  FFields = std::string(value);
  Changed();
}

void TIndexDef::SetDescFields(std::string_view value) {
  if (value == FDescFields) return;
  // Descending fields imply the option, but clearing them does not take it away.
  if (!value.empty()) FOptions.Include(ixDescending);
  FDescFields = std::string(value);
  Changed();
}

void TIndexDef::SetOptions(TIndexOptions value) {
  if (value == FOptions) return;
  FOptions = value;
  // Descending without named fields means all of them: "A;B" is copied to FDescFields.
  if (FOptions.Contains(ixDescending) && FDescFields.empty()) FDescFields = FFields;
  Changed();
}

void TIndexDefs::Add(std::string_view name, std::string_view fields, TIndexOptions options) {
  // Checked before anything is inserted, so a duplicate leaves the collection untouched. Case is
  // ignored, and a second unnamed index also counts as a duplicate.
  if (IndexOf(name) >= 0) DatabaseError("Duplicate index name '" + std::string(name) + "'", DataSetComponent());
  BeginUpdate();
  TIndexDef* def = AddIndexDef();
  try {
    def->SetName(name);
    def->SetFields(fields);
    // Options come last for two reasons: SetFields removes ixExpression, and ixDescending copies
    // the field list, which must already be stored.
    def->SetOptions(options);
  } catch (...) {
    RemoveItem(def);
    EndUpdate();
    throw;
  }
  EndUpdate();
}

TIndexDef* TIndexDefs::AddIndexDef() {
  return static_cast<TIndexDef*>(InsertItem(std::make_unique<TIndexDef>(this), -1));
}

TIndexDef* TIndexDefs::Find(std::string_view name) const {
  const int32_t index = IndexOf(name);
  if (index < 0) DatabaseError("Index '" + std::string(name) + "' not found", DataSetComponent());
  return Items(index);
}

void TIndexDefs::Update() {
  // Without a dataset there is nothing to refill from, so definitions added by hand stay as they
  // are.
  if (Updated() || DataSet() == nullptr) return;
  DataSet()->UpdateIndexDefs();
  SetUpdated(true);
}

}  // namespace nuxtor
