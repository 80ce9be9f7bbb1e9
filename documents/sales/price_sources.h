// TPriceSources: the customer's agreements, the product's active offers and
// its sale presentations, which replace or extend the price levels of the
// entry row. Each adds its options to the engine's list. Until those
// sources are built, TNoPriceSources finds none, so every product is priced
// from its levels.
#pragma once

class TPriceEngine;

class TPriceSources {
 public:
  virtual ~TPriceSources() = default;
  // The customer's agreement for the engine's product: true when one
  // applies and its single option was added (and selected).
  virtual bool AddConvenio(TPriceEngine& engine) = 0;
  // The product's active offers: true when at least one qualified and the
  // list holds the offers only.
  virtual bool AddOfertas(TPriceEngine& engine) = 0;
  // The sale presentations, added behind the level options; an exclusive
  // one empties the list first and becomes the only, selected option.
  virtual void AddPresentaciones(TPriceEngine& engine) = 0;
};

class TNoPriceSources final : public TPriceSources {
 public:
  bool AddConvenio(TPriceEngine&) override { return false; }
  bool AddOfertas(TPriceEngine&) override { return false; }
  void AddPresentaciones(TPriceEngine&) override {}
};
