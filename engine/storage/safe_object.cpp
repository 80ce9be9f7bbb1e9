#include "engine/storage/safe_object.h"

#include <cstring>
#include <mutex>
#include <unordered_set>

namespace nuxtor {

namespace {

constexpr char kSignature[] = "NUXTOR_SIG";
constexpr uint8_t kSignatureLength = 10;

struct TLiveObjects {
  std::mutex mutex;
  std::unordered_set<const void*> objects;  // every constructed, not yet destroyed object
};

TLiveObjects& LiveObjects() {
  static TLiveObjects live;
  return live;
}

}  // namespace

TSafeObject::TSafeObject() {
  FSignature[0] = kSignatureLength;
  std::memcpy(FSignature + 1, kSignature, kSignatureLength);
  TLiveObjects& live = LiveObjects();
  std::lock_guard<std::mutex> guard(live.mutex);
  live.objects.insert(static_cast<const void*>(this));
}

TSafeObject::~TSafeObject() {
  TLiveObjects& live = LiveObjects();
  std::lock_guard<std::mutex> guard(live.mutex);
  live.objects.erase(static_cast<const void*>(this));
  FSignature[0] = 0;
}

bool TSafeObject::IsObject(const void* handle) {
  if (handle == nullptr) return false;
  TLiveObjects& live = LiveObjects();
  std::lock_guard<std::mutex> guard(live.mutex);
  // Only a registered object's memory is read; it cannot be destroyed while
  // the set's mutex is held.
  if (live.objects.count(handle) == 0) return false;
  const auto* object = static_cast<const TSafeObject*>(handle);
  return object->FSignature[0] == kSignatureLength &&
         std::memcmp(object->FSignature + 1, kSignature, kSignatureLength) == 0;
}

}  // namespace nuxtor
