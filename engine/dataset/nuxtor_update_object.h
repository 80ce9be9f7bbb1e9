// TNUXTORDataSetUpdateObject: the object a dataset hands its record
// updates to. It serves one dataset at a time, and that dataset names it
// as its UpdateObject; either forgets the other when it goes.
#pragma once

#include "engine/dataset/component.h"

namespace nuxtor {

class TNUXTORDataSet;

class TNUXTORDataSetUpdateObject : public TComponent {
 public:
  explicit TNUXTORDataSetUpdateObject(TComponent* owner = nullptr) : TComponent(owner) {}
  // The dataset it served no longer names it.
  ~TNUXTORDataSetUpdateObject() override;

  TNUXTORDataSet* DataSet() const { return FDataSet; }
  // Serves `value` (null: none); the dataset's UpdateObject follows.
  void SetDataSet(TNUXTORDataSet* value);

 private:
  friend class TNUXTORDataSet;
  TNUXTORDataSet* FDataSet = nullptr;
};

}  // namespace nuxtor
