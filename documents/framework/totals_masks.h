// The per-user field masks of the totals windows (sales and supplier
// documents), with no widget: the tags that mark a window's configurable
// controls and the bit helpers over a pair of masks. Each window lays its
// fields out by its own rule; only these are shared.
//
// Masks: tab order t up to 31 is bit t of the first mask of a pair, t above
// 31 bit t − 31 of the second (the stored form: tab 32 is bit 1).
#pragma once

#include <cstdint>

// Tags of the configurable controls.
inline constexpr int kTagCampo = 4500;         // configurable field
inline constexpr int kTagCampoApagado = 4501;  // switched off while configuring
inline constexpr int kTagAnexo = 4600;         // follows the layout
inline constexpr int kTagCentroCosto = 4888;   // the cost-centre field

// All bits 0 to 30: everything shown (the configuration window).
inline constexpr int32_t kTodosLosCampos = 2147483647;

struct TMaskPair {
  int32_t First = 0, Second = 0;
  bool operator==(const TMaskPair&) const = default;
};

struct TotalsMasks {
  // The mask of the pair that holds `tab`, and its bit number there.
  static int32_t& GetMenuConfig(TMaskPair& pair, int tab);
  static int32_t GetMenuConfig(const TMaskPair& pair, int tab);
  static int RealTabOrder(int tab);
  static bool HasBit(const TMaskPair& pair, int tab);
  static void SetMenuConfig(TMaskPair& pair, int tab, bool on = true);
};
