// Which stations have a company open. Every program that opens a company
// holds a shared lock on one byte of its presence file (kPresenceFile, in
// the data folder), drawn at random among the free ones; a schema upgrade
// counts the locked bytes and, to run, holds a write lock over all of them,
// so no station opens the company meanwhile. The locks are the system's
// open-file-description byte locks: they go with the process, a killed
// one included, and a network file system passes them between machines.
#pragma once

#include <string>

inline constexpr const char* kPresenceFile = "Estaciones.lck";

// The stations holding the company of `data_folder` (a file-system path)
// open now; 0 when the file is missing or cannot be read.
int CountStations(const std::string& data_folder);

// The presence of this process in one company, or the upgrade's hold.
class TStationPresence {
 public:
  TStationPresence() = default;
  ~TStationPresence();
  TStationPresence(const TStationPresence&) = delete;
  TStationPresence& operator=(const TStationPresence&) = delete;

  // Marks this process present in the company of `data_folder` (creating
  // the file when missing), giving up a presence held before. False only
  // when an upgrade holds the company; a file that cannot be made leaves
  // this process uncounted.
  bool Enter(const std::string& data_folder);
  // Holds the company for an upgrade: false, holding nothing, when any
  // station is present.
  bool HoldAll(const std::string& data_folder);
  // Gives up what is held (nothing when nothing is).
  void Leave();
  bool Held() const { return fd_ >= 0; }
  const std::string& DataFolder() const { return folder_; }

 private:
  int fd_ = -1;
  std::string folder_;
};

// The presence of the running program in its company (one per process).
TStationPresence& ProgramPresence();
