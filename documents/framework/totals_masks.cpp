/*
 * Maps a tab order to one of two 32-bit masks and a bit in it, so reading and setting a tab agree
 * on its place.
 */
#include "documents/framework/totals_masks.h"

int32_t& TotalsMasks::GetMenuConfig(TMaskPair& pair, int tab) { return tab <= 31 ? pair.First : pair.Second; }

int32_t TotalsMasks::GetMenuConfig(const TMaskPair& pair, int tab) { return tab <= 31 ? pair.First : pair.Second; }

// Tab 33 is bit 2 of the second mask; bit 0 there has no tab, and 62 is the last tab that fits.
int TotalsMasks::RealTabOrder(int tab) { return tab <= 31 ? tab : tab - 31; }

bool TotalsMasks::HasBit(const TMaskPair& pair, int tab) {
  const int bit = RealTabOrder(tab);
  if (bit < 0 || bit > 31) return false;
  return ((static_cast<uint32_t>(GetMenuConfig(pair, tab)) >> bit) & 1u) != 0;
}

void TotalsMasks::SetMenuConfig(TMaskPair& pair, int tab, bool on) {
  const int bit = RealTabOrder(tab);
  if (bit < 0 || bit > 31) return;
  auto mask = static_cast<uint32_t>(GetMenuConfig(pair, tab));
  mask = on ? mask | (1u << bit) : mask & ~(1u << bit);
  GetMenuConfig(pair, tab) = static_cast<int32_t>(mask);
}
