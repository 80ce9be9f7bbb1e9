// TComparativePeriods: the closed periods the earlier-periods comparative
// offers, their ticks, the six-column check and the column lists, and the
// six sub-periods of the current-period comparative. No window.
//
// A closed period is a folder directly under DATABASEPATH + HISTORICOPATH
// whose name holds "PERIODO" in capitals and that has its summary file. A
// folder whose summary cannot be read is left out and named in Warning(),
// so one damaged folder does not keep the others from the list.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "core/date_time.h"
#include "core/past_periods.h"

class TComparativePeriods {
 public:
  struct TEntry {
    std::string Key;     // ExtractPeriodo: 15 characters, zero-padded
    std::string Number;  // the period number as the folder gives it
    TNodoHistorico Node;
    bool Ticked = false;
  };

  // ActivePeriodos: lists the periods, oldest first, ticks the five newest
  // and makes the newest current. True when one was listed.
  bool Load();
  const std::vector<TEntry>& Entries() const { return entries_; }
  std::vector<TEntry>& Entries() { return entries_; }
  int Current() const { return current_; }
  void SetTicked(std::size_t index, bool ticked) { entries_.at(index).Ticked = ticked; }
  int TickedCount() const;
  // The folders left out, one warning text; empty when none.
  const std::string& Warning() const { return warning_; }

  // The pop-up menu; each answers the group size to show afterwards.
  int MarcarTodos();
  int DesmarcarTodos();
  // Ticks the newest `groups` × (6 − current) entries.
  void MarcarXPeriodos(int groups, bool actual);

  // The group size as typed: 1 when it is not a whole number from 1 on.
  static int GroupSize(const std::string& text);
  // OkAgrupa: empty when the run may go on, else the message to show.
  std::string OkAgrupa(int groups, bool actual) const;
  // AgruparDirectoriosHistoricos: the texts of Dll_Precios1 to 6, "n,"
  // per ticked period, each cut at 255 characters.
  std::array<std::string, 6> Agrupar(int groups) const;

 private:
  std::vector<TEntry> entries_;
  int current_ = -1;
  std::string warning_;
};

// InitFechasComparacion: the six start dates and the end date of the
// current period's sub-periods.
std::array<TDateTime, 7> InitFechasComparacion(TDateTime start, TDateTime end);
