#include "engine/storage/safe_object.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>

using namespace nuxtor;

namespace {

class THandleObject : public TSafeObject {
 public:
  int value = 42;
};

}  // namespace

TEST(SafeObject, OnlyLiveObjectsAreAccepted) {
  auto live = std::make_unique<THandleObject>();
  EXPECT_TRUE(TSafeObject::IsObject(static_cast<TSafeObject*>(live.get())));
  EXPECT_FALSE(TSafeObject::IsObject(nullptr));
  int foreign = 0;
  EXPECT_FALSE(TSafeObject::IsObject(&foreign));

  // Destroyed but its memory still held: refused, and a reused address
  // with an intact-looking marker counts only while registered.
  alignas(THandleObject) unsigned char storage[sizeof(THandleObject)];
  auto* placed = new (storage) THandleObject();
  const void* handle = static_cast<TSafeObject*>(placed);
  EXPECT_TRUE(TSafeObject::IsObject(handle));
  placed->~THandleObject();
  EXPECT_FALSE(TSafeObject::IsObject(handle));

  // A freed object is refused without its memory being read (the address
  // sanitizer would report the read).
  const void* freed = static_cast<TSafeObject*>(live.get());
  live.reset();
  EXPECT_FALSE(TSafeObject::IsObject(freed));
}
