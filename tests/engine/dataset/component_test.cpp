/*
 * Checks who frees a component and who is told about it, by comparing the exact order of lines in
 * a shared log. Logged writes a line for its own end and one for a notification it receives,
 * marked "-" for a removal and "+" otherwise. The tests clear the log after set-up, so the
 * comparison covers the destruction alone. The log is declared before the components because they
 * hold a reference to it and still write to it while being destroyed.
 */
#include "engine/dataset/component.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace nuxtor {
namespace {

// Logs every notification it gets, and its own end.
class Logged : public TComponent {
 public:
  Logged(const std::string& name, std::vector<std::string>& log, TComponent* owner = nullptr)
      : TComponent(owner), log_(log) {
    SetName(name);
  }
  // Runs before the destructor of TComponent, which frees the owned components, so an owner's line
  // comes before theirs. By then the override of Notification is out of reach, which is why
  // "module" logs no removals.
  ~Logged() override { log_.push_back("free " + Name()); }

 protected:
  void Notification(TComponent* component, TOperation operation) override {
    log_.push_back(Name() + (operation == TOperation::opRemove ? " -" : " +") + component->Name());
  }

 private:
  std::vector<std::string>& log_;
};

TEST(Component, OwnerFreesItsComponentsLastFirst) {
  std::vector<std::string> log;
  auto module = std::make_unique<Logged>("module", log);
  auto* first = new Logged("first", log, module.get());
  new Logged("second", log, module.get());
  EXPECT_EQ(module->ComponentCount(), 2);
  EXPECT_EQ(module->Components(0), first);
  EXPECT_EQ(first->Owner(), module.get());
  log.clear();
  module.reset();
  EXPECT_EQ(log, (std::vector<std::string>{"free module", "free second", "free first"}));
}

TEST(Component, FreeingAnOwnedComponentTakesItFromItsOwner) {
  std::vector<std::string> log;
  Logged module("module", log);
  auto* table = new Logged("table", log, &module);
  delete table;
  EXPECT_EQ(module.ComponentCount(), 0);

  // Moved to another owner, it is freed by that one only.
  Logged other("other", log);
  auto* query = new Logged("query", log, &module);
  // InsertComponent also takes query out of module's list; if both owners kept it, it would be
  // deleted twice.
  other.InsertComponent(query);
  EXPECT_EQ(module.ComponentCount(), 0);
  EXPECT_EQ(query->Owner(), &other);
}

TEST(Component, FreeNotificationReachesTheOtherSideOnly) {
  std::vector<std::string> log;
  auto source = std::make_unique<Logged>("source", log);
  auto link = std::make_unique<Logged>("link", log);
  link->FreeNotification(source.get());
  log.clear();
  source.reset();
  EXPECT_EQ(log, (std::vector<std::string>{"free source", "link -source"}));

  // Either side may go first; the survivor is never told twice, nor is the
  // freed one told at all.
  auto again = std::make_unique<Logged>("again", log);
  // The link is now on the side being watched, so one component can have both roles in turn.
  again->FreeNotification(link.get());
  log.clear();
  link.reset();
  again.reset();
  EXPECT_EQ(log, (std::vector<std::string>{"free link", "again -link", "free again"}));

  auto a = std::make_unique<Logged>("a", log);
  auto b = std::make_unique<Logged>("b", log);
  a->FreeNotification(b.get());
  a->RemoveFreeNotification(b.get());
  log.clear();
  b.reset();
  EXPECT_EQ(log, (std::vector<std::string>{"free b"}));
}

}  // namespace
}  // namespace nuxtor
