// TComponent: the base of the dataset components (engine, sessions,
// databases, datasets, data sources). A component has a name and may have an
// owner; an owner frees the components it owns when it is freed. A component
// that keeps a pointer to another asks for a free notification and is told
// (Notification with opRemove) before that other component goes away.
//
// Invariants:
//  1. A component is in its owner's list exactly while its Owner() is that
//     owner; freeing it takes it out of the list.
//  2. Free notifications are mutual: when either component of a pair is
//     freed, the other forgets it, so no notification reaches a freed one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace nuxtor {

enum class TOperation { opInsert, opRemove };

class TComponent {
 public:
  // Joins the owner's list when there is one (the owner is told, opInsert).
  explicit TComponent(TComponent* owner = nullptr);
  // Tells the owner and every component that asked for a free notification
  // (opRemove), leaves the owner, then frees the owned components, last
  // first.
  virtual ~TComponent();

  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  const std::string& Name() const { return FName; }
  void SetName(std::string_view name) { FName = std::string(name); }
  TComponent* Owner() const { return FOwner; }

  int ComponentCount() const { return static_cast<int>(FComponents.size()); }
  // REQUIRES: 0 <= index < ComponentCount().
  TComponent* Components(int index) const { return FComponents[static_cast<size_t>(index)]; }

  // Makes this the owner of `component` (taken from its former owner).
  void InsertComponent(TComponent* component);
  // Ends the ownership; the caller frees `component` from now on.
  void RemoveComponent(TComponent* component);

  // `component` is told before this one is freed, and this one before it.
  void FreeNotification(TComponent* component);
  void RemoveFreeNotification(TComponent* component);

 protected:
  // Called when `component` joins or leaves this one's ownership and when a
  // component this one asked about is freed. The base does nothing.
  virtual void Notification(TComponent* component, TOperation operation);

 private:
  std::string FName;
  TComponent* FOwner = nullptr;
  std::vector<TComponent*> FComponents;      // owned, in order of insertion
  std::vector<TComponent*> FFreeNotifies;    // told before this one goes
};

}  // namespace nuxtor
