// TCustomConnection: the base of a component that connects datasets to a
// source of data (the database component). It keeps the connected state
// behind DoConnect/DoDisconnect, calls the connect and disconnect events
// around them, and lists the datasets attached to it.
//
// Invariants:
//  1. BeforeConnect and AfterConnect run only around a connect that was
//     needed, BeforeDisconnect and AfterDisconnect only around a needed
//     disconnect; AfterConnect and AfterDisconnect only when DoConnect or
//     DoDisconnect returned normally.
//  2. A dataset is attached at most once; CloseDataSets ends with none
//     attached, also when a dataset fails to detach itself.
#pragma once

#include <functional>
#include <vector>

#include "engine/dataset/component.h"

namespace nuxtor {

// What a connection needs of a dataset attached to it.
class TConnectionDataSet {
 public:
  virtual ~TConnectionDataSet() = default;
  // Closes the dataset and detaches it from its connection
  // (UnRegisterClient).
  virtual void Disconnect() = 0;
};

class TCustomConnection : public TComponent {
 public:
  using TNotifyEvent = std::function<void(TCustomConnection& sender)>;

  explicit TCustomConnection(TComponent* owner = nullptr) : TComponent(owner) {}
  ~TCustomConnection() override = default;

  // Open = SetConnected(true), Close = SetConnected(false).
  void Open() { SetConnected(true); }
  void Close() { SetConnected(false); }
  bool Connected() const { return GetConnected(); }
  // Nothing when the state is already `value`. Connecting: BeforeConnect,
  // DoConnect, AfterConnect. Disconnecting: BeforeDisconnect, DoDisconnect,
  // AfterDisconnect. An error of DoConnect or DoDisconnect passes on.
  void SetConnected(bool value);

  // The attached datasets, in order of attachment.
  int DataSetCount() const { return static_cast<int>(FDataSets.size()); }
  // REQUIRES: 0 <= index < DataSetCount().
  TConnectionDataSet* DataSets(int index) const { return FDataSets[static_cast<size_t>(index)]; }
  // Attaches `dataset` (again: nothing).
  void RegisterClient(TConnectionDataSet* dataset);
  // Detaches `dataset`; nothing when it is not attached.
  void UnRegisterClient(TConnectionDataSet* dataset);

  TNotifyEvent BeforeConnect;
  TNotifyEvent AfterConnect;
  TNotifyEvent BeforeDisconnect;
  TNotifyEvent AfterDisconnect;

 protected:
  virtual bool GetConnected() const = 0;
  virtual void DoConnect() = 0;
  virtual void DoDisconnect() = 0;
  // Disconnects every attached dataset, the last one first (invariant 2).
  void CloseAttachedDataSets();

 private:
  std::vector<TConnectionDataSet*> FDataSets;  // attached, not owned
};

}  // namespace nuxtor
