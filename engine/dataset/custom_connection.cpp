/*
 * Turns a change of the connected state into a fixed sequence of event, work, event, and keeps the
 * list of attached datasets. The state itself is read from GetConnected, not stored here, so a
 * derived class decides when a connect or disconnect is needed.
 */
#include "engine/dataset/custom_connection.h"

#include <algorithm>

namespace nuxtor {

void TCustomConnection::SetConnected(bool value) {
  if (value == GetConnected()) return;
  if (value) {
    if (BeforeConnect) BeforeConnect(*this);
    DoConnect();
    if (AfterConnect) AfterConnect(*this);
  } else {
    if (BeforeDisconnect) BeforeDisconnect(*this);
    DoDisconnect();
    if (AfterDisconnect) AfterDisconnect(*this);
  }
}

void TCustomConnection::RegisterClient(TConnectionDataSet* dataset) {
  if (dataset == nullptr || std::find(FDataSets.begin(), FDataSets.end(), dataset) != FDataSets.end()) return;
  FDataSets.push_back(dataset);
}

void TCustomConnection::UnRegisterClient(TConnectionDataSet* dataset) {
  FDataSets.erase(std::remove(FDataSets.begin(), FDataSets.end(), dataset), FDataSets.end());
}

void TCustomConnection::CloseAttachedDataSets() {
  while (!FDataSets.empty()) {
    TConnectionDataSet* dataset = FDataSets.back();
    // Disconnect normally detaches the dataset itself; the call below then finds nothing to
    // remove.
    dataset->Disconnect();
    // A dataset that stays attached would be asked for ever.
    UnRegisterClient(dataset);
  }
}

}  // namespace nuxtor
