// TNUXTORFunctions: the custom functions the application adds to the
// engine's expression language (filters and SQL), each with a name, a result
// type and the types of its parameters; and the declaration records the
// engine receives for them (GetNativeBuffer).
//
// Invariants:
//  1. Declarations change only while the engine is inactive: creating a
//     function or a parameter, assigning, and setting a different name or
//     type raise "Cannot perform this operation when the engine is active";
//     setting the value a declaration already has does nothing.
//  2. Functions of one list that share a name (without regard to case)
//     share the first one's name and result type, read and written through
//     that first function (cached; the list forgets the cache whenever a
//     function is added, removed or renamed).
//  3. A function has at most 64 parameters, as its declaration record.
//
// Errors are EDatabaseError, led by the owner component's name when it has
// one. Names are UTF-8; the engine gets their Windows-1252 form.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dataset/field_type.h"

namespace nuxtor {

class TComponent;
class TNUXTORFunction;
class TNUXTORFunctionParams;
class TNUXTORFunctions;
struct TFunctionDefinition;

class TNUXTORFunctionParam {
 public:
  explicit TNUXTORFunctionParam(TNUXTORFunctionParams* collection) : FCollection(collection) {}
  TNUXTORFunctionParam(const TNUXTORFunctionParam&) = delete;
  TNUXTORFunctionParam& operator=(const TNUXTORFunctionParam&) = delete;

  TFieldType DataType() const { return FDataType; }
  void SetDataType(TFieldType value);
  void Assign(const TNUXTORFunctionParam& source);

 private:
  friend class TNUXTORFunctionParams;
  TNUXTORFunctionParams* FCollection;
  TFieldType FDataType = ftUnknown;
};

class TNUXTORFunctionParams {
 public:
  explicit TNUXTORFunctionParams(TNUXTORFunction* owner) : FOwner(owner) {}
  TNUXTORFunctionParams(const TNUXTORFunctionParams&) = delete;
  TNUXTORFunctionParams& operator=(const TNUXTORFunctionParams&) = delete;

  TNUXTORFunction* Owner() const { return FOwner; }
  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  // REQUIRES: 0 <= index < Count().
  TNUXTORFunctionParam* Items(int32_t index) const { return FItems[static_cast<size_t>(index)].get(); }
  // A 65th parameter raises "Too many parameters for function '<name>'".
  TNUXTORFunctionParam* CreateFunctionParam(TFieldType data_type);
  // Same count and pairwise the same data type.
  bool IsEqual(const TNUXTORFunctionParams& other) const;
  // This list becomes a copy of `source`.
  void Assign(const TNUXTORFunctionParams& source);
  void Clear();

 private:
  friend class TNUXTORFunctionParam;
  friend class TNUXTORFunctions;
  // Invariant 1, through the function's list.
  void CheckInactive() const;

  TNUXTORFunction* FOwner;
  std::vector<std::unique_ptr<TNUXTORFunctionParam>> FItems;
};

class TNUXTORFunction {
 public:
  explicit TNUXTORFunction(TNUXTORFunctions* collection);
  TNUXTORFunction(const TNUXTORFunction&) = delete;
  TNUXTORFunction& operator=(const TNUXTORFunction&) = delete;

  TNUXTORFunctions* Collection() const { return FCollection; }
  // Name and result type of the referenced function (invariant 2).
  const std::string& Name() const { return FunctionRef().FName; }
  void SetName(std::string_view value);
  TFieldType ResultType() const { return FunctionRef().FResultType; }
  void SetResultType(TFieldType value);
  TNUXTORFunctionParams& Params() { return FFunctionParams; }
  const TNUXTORFunctionParams& Params() const { return FFunctionParams; }
  // Name, result type and parameters of `source`.
  void Assign(const TNUXTORFunction& source);
  // The name, else "TNUXTORFunction".
  std::string GetDisplayName() const;

 private:
  friend class TNUXTORFunctions;
  friend class TNUXTORFunctionParams;
  TNUXTORFunction& FunctionRef() const;
  void CheckInactive() const;

  TNUXTORFunctions* FCollection;
  std::string FName;
  TFieldType FResultType = ftUnknown;
  TNUXTORFunctionParams FFunctionParams;
  mutable TNUXTORFunction* FFunctionRef = nullptr;  // invariant 2; null until found
};

class TNUXTORFunctions {
 public:
  // `owner` names the list in error messages; it may be null.
  explicit TNUXTORFunctions(TComponent* owner = nullptr) : FOwner(owner) {}
  TNUXTORFunctions(const TNUXTORFunctions&) = delete;
  TNUXTORFunctions& operator=(const TNUXTORFunctions&) = delete;

  TComponent* Owner() const { return FOwner; }
  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  // REQUIRES: 0 <= index < Count().
  TNUXTORFunction* Items(int32_t index) const { return FItems[static_cast<size_t>(index)].get(); }
  TNUXTORFunction* CreateFunction(TFieldType result_type, std::string_view name);
  // The first function named `name` without regard to case, or null.
  TNUXTORFunction* FindFunction(std::string_view name) const;
  // FindFunction, else "Function '<name>' not found".
  TNUXTORFunction* FunctionByName(std::string_view name) const;
  void Delete(int32_t index);
  void Clear();
  // Same count and, pairwise, the same name (exact case) and result type.
  bool IsEqual(const TNUXTORFunctions& other) const;
  // This list becomes a copy of `source`.
  void Assign(const TNUXTORFunctions& source);

  // Replaces `definitions` with one declaration per function, in order, and
  // returns the count; at most `limit` are taken. A result type the engine
  // has no type for raises "No function result type for function '<name>'",
  // a parameter type likewise "Function parameter data type missing for
  // function '<name>'"; names are cut to 128 characters of their
  // Windows-1252 form.
  int32_t GetNativeBuffer(std::vector<TFunctionDefinition>& definitions, int32_t limit) const;

 private:
  friend class TNUXTORFunction;
  void ForgetReferences();
  // Invariant 1: raises while the engine is active.
  void CheckInactive() const;

  TComponent* FOwner;
  std::vector<std::unique_ptr<TNUXTORFunction>> FItems;
};

}  // namespace nuxtor
