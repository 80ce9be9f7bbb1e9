// TBlockTable: the buffers of a block cache by block number, owned. Open
// addressing with linear probing over a power-of-two array kept at most
// half full, and backward-shift deletion (no tombstones), so that a
// lookup, hit or miss, reads one or two adjacent slots and a removal
// touches only the run it shortens. The general hash map it replaces cost
// a bucket walk and a node allocation per buffer, which a walk missing the
// cache at every record paid twice per record (the recycled block out, the
// new one in).
//
// A number's home keeps its group of kGroup neighbours together: the group
// (the number without its low bits) is spread by Fibonacci hashing over
// the array's pages of kGroup slots, and the low bits pick the slot in the
// page. A walk in file order then touches one page of slots per kGroup
// blocks, for its look-ups, the buffers it recycles and those it adds,
// where spreading every number alone had each of them miss the processor
// cache. Groups are spread like single numbers were, so no pattern of
// numbers (strides of any power of two, numbers near either end of the
// int32_t range) crowds more of them onto a page than single-number
// hashing would.
//
// Numbers are block numbers (any int32_t); a slot is empty when it holds no
// buffer. The array grows with the buffers held, never ahead of them (a
// cache's limit may be far above what it ever holds); clear() keeps it for
// the buffers that come back. Iteration is in slot order, which no caller
// may rely on.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace nuxtor {

template <typename T>
class TBlockTable {
 public:
  size_t size() const { return FCount; }
  bool empty() const { return FCount == 0; }

  T* find(int32_t number) const {
    if (FCount == 0) return nullptr;
    for (size_t i = Home(number);; i = (i + 1) & FMask) {
      const TSlot& slot = FSlots[i];
      if (!slot.Buffer) return nullptr;
      if (slot.Number == number) return slot.Buffer.get();
    }
  }

  // Asks the processor to bring in the slot where a look-up of `number`
  // starts, so that look-ups of numbers known ahead overlap their misses.
  void prefetch(int32_t number) const {
    if (FCount != 0) __builtin_prefetch(&FSlots[Home(number)]);
  }

  // Stores `buffer` under `number`; false, leaving `buffer` with the
  // caller, when the number is taken. Inlined: every block a miss places
  // comes here, and a call costs as much as the probe.
  [[gnu::always_inline]] bool try_emplace(int32_t number, std::unique_ptr<T>&& buffer) {
    if ((FCount + 1) * 2 > FSlots.size()) Rehash(std::max(FSlots.size() * 2, kMinSlots));
    size_t i = Home(number);
    for (; FSlots[i].Buffer; i = (i + 1) & FMask) {
      if (FSlots[i].Number == number) return false;
    }
    FSlots[i].Number = number;
    FSlots[i].Buffer = std::move(buffer);
    ++FCount;
    return true;
  }

  // Takes the buffer of `number` out and hands back its ownership; null
  // when there is none.
  std::unique_ptr<T> erase(int32_t number) {
    if (FCount == 0) return nullptr;
    size_t i = Home(number);
    for (;; i = (i + 1) & FMask) {
      if (!FSlots[i].Buffer) return nullptr;
      if (FSlots[i].Number == number) break;
    }
    std::unique_ptr<T> taken = std::move(FSlots[i].Buffer);
    --FCount;
    // Backward shift: every later entry of the run that may live in the
    // hole (its home is not cyclically inside (hole, its slot]) moves up.
    size_t hole = i;
    for (size_t j = (i + 1) & FMask; FSlots[j].Buffer; j = (j + 1) & FMask) {
      const size_t home = Home(FSlots[j].Number);
      const bool stays = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
      if (stays) continue;
      FSlots[hole] = std::move(FSlots[j]);
      hole = j;
    }
    return taken;
  }

  // Takes out every buffer whose number `out(number)` answers true, each
  // handed to `take(std::unique_ptr<T>&&)`, in one pass over the slots
  // that reads no buffer, then places the rest again: for most of a large
  // table this costs far less than a probe and a shift per number.
  template <typename Out, typename Take>
  void erase_where(Out out, Take take) {
    std::vector<TSlot> kept;
    kept.reserve(FCount);
    for (TSlot& slot : FSlots) {
      if (!slot.Buffer) continue;
      if (out(slot.Number)) {
        take(std::move(slot.Buffer));
      } else {
        kept.push_back(std::move(slot));
      }
      slot.Buffer.reset();
    }
    FCount = kept.size();
    for (TSlot& slot : kept) Place(slot.Number, std::move(slot.Buffer));
  }

  // The farthest any buffer sits from its home, in slots: a look-up of it
  // reads that many slots past the home.
  size_t longest_probe() const {
    size_t longest = 0;
    for (size_t i = 0; i < FSlots.size(); ++i) {
      if (FSlots[i].Buffer) longest = std::max(longest, (i - Home(FSlots[i].Number)) & FMask);
    }
    return longest;
  }

  void clear() {
    for (TSlot& slot : FSlots) slot.Buffer.reset();
    FCount = 0;
  }

  // f(number, buffer) for every buffer, buffer as T*.
  template <typename F>
  void for_each(F f) const {
    for (const TSlot& slot : FSlots) {
      if (slot.Buffer) f(slot.Number, slot.Buffer.get());
    }
  }
  // f(std::unique_ptr<T>&) for every buffer; f may take the buffer out,
  // after which only clear() is allowed.
  template <typename F>
  void for_each_owned(F f) {
    for (TSlot& slot : FSlots) {
      if (slot.Buffer) f(slot.Buffer);
    }
  }

 private:
  static constexpr size_t kMinSlots = 16;
  // Numbers per page of slots: 128 bytes of slots, about two processor
  // cache lines. Larger pages lengthen the probe runs of clumped numbers.
  static constexpr uint32_t kGroup = 8;
  // Two pages at least, so that the page's shift stays below 64.
  static_assert(kMinSlots >= 2 * kGroup && std::has_single_bit(kGroup));
  struct TSlot {
    int32_t Number = 0;
    std::unique_ptr<T> Buffer;
  };

  size_t Home(int32_t number) const {
    const uint32_t bits = static_cast<uint32_t>(number);
    const uint64_t mixed = static_cast<uint64_t>(bits / kGroup) * 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(mixed >> FShift) * kGroup + bits % kGroup;
  }

  void Place(int32_t number, std::unique_ptr<T>&& buffer) {
    size_t i = Home(number);
    while (FSlots[i].Buffer) i = (i + 1) & FMask;
    FSlots[i].Number = number;
    FSlots[i].Buffer = std::move(buffer);
  }

  void Rehash(size_t slot_count) {
    std::vector<TSlot> old = std::move(FSlots);
    FSlots = std::vector<TSlot>(slot_count);
    FMask = slot_count - 1;
    FShift = 64 - std::countr_zero(slot_count / kGroup);
    for (TSlot& slot : old) {
      if (slot.Buffer) Place(slot.Number, std::move(slot.Buffer));
    }
  }

  std::vector<TSlot> FSlots;
  size_t FCount = 0;
  size_t FMask = 0;
  int FShift = 64;
};

}  // namespace nuxtor
