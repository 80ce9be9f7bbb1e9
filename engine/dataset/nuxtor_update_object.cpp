/*
 * Attaches and detaches by calling the dataset's SetUpdateObject; FDataSet is only read here, and
 * the dataset is a friend that may write it.
 */
#include "engine/dataset/nuxtor_update_object.h"

#include "engine/dataset/nuxtor_dataset.h"

namespace nuxtor {

TNUXTORDataSetUpdateObject::~TNUXTORDataSetUpdateObject() { SetDataSet(nullptr); }

void TNUXTORDataSetUpdateObject::SetDataSet(TNUXTORDataSet* value) {
  if (value == FDataSet) return;
  if (value != nullptr) {
    value->SetUpdateObject(this);
  } else if (FDataSet != nullptr) {
    FDataSet->SetUpdateObject(nullptr);
  }
}

}  // namespace nuxtor
