/*
 * Keeps function declarations as a list of functions, each owning its parameters, and turns them
 * into the records the engine takes. A change first runs CheckInactive, which climbs from
 * parameter list to function to function list and there asks whether the engine is initialised.
 * Names and result types go through FunctionRef, which leads a repeated name to the first function
 * bearing it and caches that pointer, so a changed list or name calls for ForgetReferences.
 * GetNativeBuffer then checks names and types that the setters accept as given.
 */
#include "engine/dataset/nuxtor_functions.h"

#include "engine/dataset/ansi_text.h"
#include "engine/dataset/dataset_errors.h"
#include "engine/dataset/nuxtor_defs.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/engine_hooks.h"
#include "engine/storage/field_definition.h"
#include "engine/storage/locale_collation.h"

namespace nuxtor {

namespace {

// Comparing the ANSI forms lets length and upper-casing work on single bytes instead of UTF-8
// sequences.
bool SameName(std::string_view a, std::string_view b) {
  const std::string left = Utf8ToAnsi(a);
  const std::string right = Utf8ToAnsi(b);
  if (left.size() != right.size()) return false;
  for (size_t i = 0; i < left.size(); ++i)
    if (UpperCaseChar(left[i]) != UpperCaseChar(right[i])) return false;
  return true;
}

bool IsBlobKind(TFieldType type) {
  return type == ftBlob || type == ftMemo || type == ftGraphic || type == ftFmtMemo || type == ftParadoxOle ||
         type == ftDBaseOle || type == ftTypedBinary;
}

// The engine type and subtype of a declared type.
void EngineTypeOf(TFieldType type, uint8_t& data_type, uint8_t& sub_type) {
  // BLOB kinds bypass FldTypeMap and share one engine type, with the subtype still read from its
  // own map. GetNativeBuffer refuses a data type of 0.
  data_type = IsBlobKind(type) ? kFieldTypeBlob : FldTypeMap[type];
  sub_type = static_cast<uint8_t>(FldSubTypeMap[type]);
}

}  // namespace

// ---- TNUXTORFunctionParam ----------------------------------------------------

void TNUXTORFunctionParam::SetDataType(TFieldType value) {
  if (value == FDataType) return;
  FCollection->CheckInactive();
  FDataType = value;
}

void TNUXTORFunctionParam::Assign(const TNUXTORFunctionParam& source) {
  // There is no shortcut for equal types as in SetDataType, so this raises on an active engine
  // even when nothing would change.
  FCollection->CheckInactive();
  FDataType = source.FDataType;
}

// ---- TNUXTORFunctionParams ---------------------------------------------------

void TNUXTORFunctionParams::CheckInactive() const {
  if (FOwner != nullptr) FOwner->CheckInactive();
}

TNUXTORFunctionParam* TNUXTORFunctionParams::CreateFunctionParam(TFieldType data_type) {
  CheckInactive();
  // Tested before the insert, so a refused parameter leaves the list as it was.
  if (FItems.size() >= kMaxFunctionParams)
    DatabaseErrorFmt("Too many parameters for function '%s'", {FOwner ? FOwner->Name() : std::string()},
                     FOwner && FOwner->Collection() ? FOwner->Collection()->Owner() : nullptr);
  FItems.push_back(std::make_unique<TNUXTORFunctionParam>(this));
  FItems.back()->FDataType = data_type;
  return FItems.back().get();
}

bool TNUXTORFunctionParams::IsEqual(const TNUXTORFunctionParams& other) const {
  if (Count() != other.Count()) return false;
  for (int32_t i = 0; i < Count(); ++i)
    if (Items(i)->DataType() != other.Items(i)->DataType()) return false;
  return true;
}

void TNUXTORFunctionParams::Assign(const TNUXTORFunctionParams& source) {
  if (&source == this) return;
  CheckInactive();
  // All copies are made before the old list goes, so a failed allocation leaves it intact. They
  // belong to this list, so later changes are checked through this function; pointers to the
  // former parameters become invalid.
  std::vector<std::unique_ptr<TNUXTORFunctionParam>> copies;
  for (const auto& item : source.FItems) {
    copies.push_back(std::make_unique<TNUXTORFunctionParam>(this));
    copies.back()->FDataType = item->FDataType;
  }
  FItems = std::move(copies);
}

void TNUXTORFunctionParams::Clear() {
  if (FItems.empty()) return;
  CheckInactive();
  FItems.clear();
}

// ---- TNUXTORFunction ---------------------------------------------------------

TNUXTORFunction::TNUXTORFunction(TNUXTORFunctions* collection) : FCollection(collection), FFunctionParams(this) {}

void TNUXTORFunction::CheckInactive() const {
  if (FCollection != nullptr)
    FCollection->CheckInactive();
  else if (DataEngine()->Initialized())
    throw EDatabaseError(std::string(kEngineActiveText));
}

// With "Tax" and "TAX" in a list, the second resolves to the first. A function outside a list, or
// not found in it, resolves to itself. The cached pointer owns nothing and would dangle if a
// deletion did not reset it.
TNUXTORFunction& TNUXTORFunction::FunctionRef() const {
  if (FFunctionRef == nullptr) {
    TNUXTORFunction* found = FCollection ? FCollection->FindFunction(FName) : nullptr;
    FFunctionRef = found ? found : const_cast<TNUXTORFunction*>(this);
  }
  return *FFunctionRef;
}

void TNUXTORFunction::SetName(std::string_view value) {
  TNUXTORFunction& ref = FunctionRef();
  if (ref.FName == value) return;
  CheckInactive();
  // Renames the referenced function and this one, but no further duplicates: with "Tax", "TAX" and
  // "tax", renaming the second to "Fee" gives "Fee", "Fee", "tax", and the third then stands for
  // itself.
  ref.FName = std::string(value);
  if (&ref != this) FName = ref.FName;
  if (FCollection) FCollection->ForgetReferences();
}

void TNUXTORFunction::SetResultType(TFieldType value) {
  TNUXTORFunction& ref = FunctionRef();
  if (ref.FResultType == value) return;
  CheckInactive();
  // A duplicate's own stored type stays as it was and shows again once the first function is
  // deleted.
  ref.FResultType = value;
}

void TNUXTORFunction::Assign(const TNUXTORFunction& source) {
  if (&source == this) return;
  CheckInactive();
  // The name goes first because it decides which function SetResultType writes to; in the other
  // order the type would land on the one the old name refers to.
  SetName(source.Name());
  SetResultType(source.ResultType());
  FFunctionParams.Assign(source.Params());
}

std::string TNUXTORFunction::GetDisplayName() const {
  return Name().empty() ? std::string("TNUXTORFunction") : Name();
}

// ---- TNUXTORFunctions --------------------------------------------------------

void TNUXTORFunctions::CheckInactive() const {
  if (DataEngine()->Initialized()) DatabaseError(std::string(kEngineActiveText), FOwner);
}

void TNUXTORFunctions::ForgetReferences() {
  for (const auto& item : FItems) item->FFunctionRef = nullptr;
}

TNUXTORFunction* TNUXTORFunctions::CreateFunction(TFieldType result_type, std::string_view name) {
  CheckInactive();
  auto function = std::make_unique<TNUXTORFunction>(this);
  function->FName = std::string(name);
  // A second function of a name shows the first one's result type
  // (invariant 2).
  function->FResultType = result_type;
  TNUXTORFunction* result = function.get();
  FItems.push_back(std::move(function));
  ForgetReferences();
  return result;
}

TNUXTORFunction* TNUXTORFunctions::FindFunction(std::string_view name) const {
  // List order matters: the earliest match is the one that duplicates refer to.
  for (const auto& item : FItems)
    if (SameName(item->FName, name)) return item.get();
  return nullptr;
}

TNUXTORFunction* TNUXTORFunctions::FunctionByName(std::string_view name) const {
  TNUXTORFunction* function = FindFunction(name);
  if (function == nullptr) DatabaseErrorFmt("Function '%s' not found", {name}, FOwner);
  return function;
}

void TNUXTORFunctions::Delete(int32_t index) {
  CheckInactive();
  // The index is not checked and must be from 0 to Count() - 1.
  FItems.erase(FItems.begin() + index);
  ForgetReferences();
}

void TNUXTORFunctions::Clear() {
  if (FItems.empty()) return;
  CheckInactive();
  FItems.clear();
}

// Parameters are not compared, so lists that differ only in those count as equal.
bool TNUXTORFunctions::IsEqual(const TNUXTORFunctions& other) const {
  if (Count() != other.Count()) return false;
  for (int32_t i = 0; i < Count(); ++i) {
    if (Items(i)->Name() != other.Items(i)->Name() || Items(i)->ResultType() != other.Items(i)->ResultType())
      return false;
  }
  return true;
}

void TNUXTORFunctions::Assign(const TNUXTORFunctions& source) {
  if (&source == this) return;
  CheckInactive();
  std::vector<std::unique_ptr<TNUXTORFunction>> copies;
  for (const auto& item : source.FItems) {
    auto copy = std::make_unique<TNUXTORFunction>(this);
    // Takes the stored fields and not Name() and ResultType(), so a duplicate keeps its own values
    // in the copy.
    copy->FName = item->FName;
    copy->FResultType = item->FResultType;
    for (const auto& param : item->FFunctionParams.FItems) {
      copy->FFunctionParams.FItems.push_back(std::make_unique<TNUXTORFunctionParam>(&copy->FFunctionParams));
      copy->FFunctionParams.FItems.back()->SetDataType(param->DataType());
    }
    copies.push_back(std::move(copy));
  }
  FItems = std::move(copies);
  ForgetReferences();
}

int32_t TNUXTORFunctions::GetNativeBuffer(std::vector<TFunctionDefinition>& definitions, int32_t limit) const {
  // Built aside and moved over at the end, so an error on any function leaves the caller's vector
  // unchanged. A limit of 0 or less gives an empty result.
  std::vector<TFunctionDefinition> result;
  for (int32_t i = 0; i < Count() && i < limit; ++i) {
    const TNUXTORFunction& function = *Items(i);
    TFunctionDefinition definition;
    if (!Utf8ToAnsiExact(function.Name(), definition.FunctionName))
      DatabaseErrorFmt("Function '%s' has a name that Windows-1252 cannot hold", {function.Name()}, FOwner);
    // Counted in Windows-1252 bytes, after the conversion: a name of 130 is cut to 128, and names
    // alike in their first 128 bytes become the same.
    if (definition.FunctionName.size() > kMaxFunctionNameLength)
      definition.FunctionName.resize(kMaxFunctionNameLength);
    EngineTypeOf(function.ResultType(), definition.ResultType, definition.ResultSubType);
    if (definition.ResultType == 0)
      DatabaseErrorFmt("No function result type for function '%s'", {function.Name()}, FOwner);
    const TNUXTORFunctionParams& params = function.Params();
    // The limit in CreateFunctionParam keeps both this cast and the index into ParamDefinitions in
    // range.
    definition.ParamCount = static_cast<uint8_t>(params.Count());
    for (int32_t p = 0; p < params.Count(); ++p) {
      TParamDefinition& param = definition.ParamDefinitions[static_cast<size_t>(p)];
      EngineTypeOf(params.Items(p)->DataType(), param.DataType, param.SubType);
      if (param.DataType == 0)
        DatabaseErrorFmt("Function parameter data type missing for function '%s'", {function.Name()}, FOwner);
    }
    result.push_back(std::move(definition));
  }
  definitions = std::move(result);
  return static_cast<int32_t>(definitions.size());
}

}  // namespace nuxtor
