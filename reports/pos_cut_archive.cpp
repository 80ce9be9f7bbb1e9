/*
 * Lists archived cash-register cuts from a tree of station folders, month folders and cut files,
 * and opens one in the cash-count window. Stations, Months and Cuts each read one level from disk
 * and need an item returned by the level above; CutPath joins the three into a path.
 * OpenCashCountOfCut takes such a path with its station and derives the station number from the
 * station's display text.
 */
#include "reports/pos_cut_archive.h"

#include <cctype>

#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "core/path_mapper.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/shell/window_factory.h"

namespace {

constexpr std::string_view kStationWord = "CORTECAJA";

std::string Trim(const std::string& text) { return TrimI(text, false, '\0'); }

bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// Only the first six characters count: "202403" gives 1 March 2024, and so does a longer name
// starting that way. A month such as 13 fails in TryEncodeDate.
std::optional<TDateTime> FolderMonth(const std::string& name) {
  if (name.size() < 6 || !AllDigits(std::string_view(name).substr(0, 6))) return std::nullopt;
  TDateTime start = 0;
  if (!TryEncodeDate(std::stoi(name.substr(0, 4)), std::stoi(name.substr(4, 2)), 1, start)) return std::nullopt;
  return start;
}

}  // namespace

std::string TPosCutArchive::Root() {
  const TKelvoSettings& s = Settings();
  return s.DATABASEPATH + s.DATAPATH + "CORTEZ\\";
}

std::vector<TPosCutArchive::TStation> TPosCutArchive::Stations() const {
  std::vector<TStation> stations;
  for (const std::string& name : FindFiles(Root(), "*", true)) {
    if (AnsiUpperCase(name).find(kStationWord) == std::string::npos) continue;
    // Nine is the length of kStationWord: "CORTECAJA00000012" becomes "CAJA - 00000012", whose
    // last eight characters StationNumber reads.
    stations.push_back({"CAJA - " + (name.size() > 9 ? name.substr(9) : std::string()), name});
  }
  return stations;
}

// A missing or unreadable start date lets no month through, while a missing or unreadable end date
// leaves the range open.
bool TPosCutArchive::MonthPasses(const std::string& folder, const std::string& desde, const std::string& hasta) {
  TDateTime from = 0, to = 0;
  if (Trim(desde).empty() || !TryStrToDate(Trim(desde), from)) return false;
  int y = 0, m = 0, d = 0;
  DecodeDate(from, y, m, d);
  // Both ends widen to whole months because a folder is dated on its first day. From 15 March to
  // 10 May becomes 1 March to 31 May; unwidened, the March folder would fall before the start.
  from = EncodeDate(y, m, 1);
  const bool has_to = !Trim(hasta).empty() && TryStrToDate(Trim(hasta), to);
  if (has_to) {
    DecodeDate(to, y, m, d);
    to = EncodeDate(y, m, DaysInMonth(y, m));
  }
  const std::optional<TDateTime> start = FolderMonth(folder);
  if (!start) return false;
  return from <= *start && (!has_to || *start <= to);
}

std::vector<TPosCutArchive::TMonth> TPosCutArchive::Months(const TStation& station, const std::string& desde,
                                                           const std::string& hasta) const {
  std::vector<TMonth> months;
  const TKelvoSettings& s = Settings();
  for (const std::string& name : FindFiles(Root() + station.Folder, "*", true)) {
    // This test also guarantees at least six characters and a valid date, which the substr calls
    // and the dereferenced FolderMonth below rely on.
    if (!MonthPasses(name, desde, hasta)) continue;
    // The title's month comes from the name's last two characters.
    const std::string last = name.substr(name.size() - 2);
    if (!AllDigits(last)) continue;
    const int month = std::stoi(last);
    if (month < 1 || month > 12) continue;
    months.push_back({name.substr(0, 4) + "-" + s.MesesTitulos[static_cast<std::size_t>(month - 1)], name,
                      *FolderMonth(name)});
  }
  return months;
}

std::vector<TPosCutArchive::TCut> TPosCutArchive::Cuts(const TStation& station, const TMonth& month) const {
  std::vector<TCut> cuts;
  const char sep = FormatSettings().DateSeparator;
  for (const std::string& name : FindFiles(Root() + station.Folder + "\\" + month.Folder, "*", false)) {
    // The last eight characters are taken as year, month and day: with "/" as separator,
    // "20240315" shows as 15/03/2024. A shorter name is shown whole.
    const std::string date = name.size() >= 8 ? name.substr(name.size() - 8) : name;
    std::string text = date;
    if (date.size() == 8) text = date.substr(6, 2) + sep + date.substr(4, 2) + sep + date.substr(0, 4);
    cuts.push_back({"Cierre Al " + text, name});
  }
  return cuts;
}

std::string TPosCutArchive::CutPath(const TStation& station, const TMonth& month, const TCut& cut) {
  return Root() + station.Folder + "\\" + month.Folder + "\\" + cut.File;
}

// Eight digits at most always fit an int. "CAJA - 003" gives no number, since its last eight
// characters include letters.
std::optional<int> TPosCutArchive::StationNumber(const TStation& station) {
  if (station.Text.size() < 8) return std::nullopt;
  const std::string last = station.Text.substr(station.Text.size() - 8);
  if (!AllDigits(last)) return std::nullopt;
  return std::stoi(last);
}

void OpenCashCountOfCut(const TPosCutArchive::TStation* station, const std::string& path) {
  // The null test must come before StationNumber, which takes the station by reference.
  if (path.empty() || station == nullptr) {
    MessageDlg("Seleccione un corte disponible.", mtInformation, mbOK);
    return;
  }
  const std::optional<int> number = TPosCutArchive::StationNumber(*station);
  if (!number) {
    MessageDlg("Estación no válida: " + station->Text, mtError, mbOK);
    return;
  }
  TWindowRequest request;
  request.ClassName = "TqzNewArqueoDeCajaForm";
  request.Subsystem = 18;
  request.Properties.insert(QStringLiteral("ExternalFileName"), QString::fromStdString(path));
  request.Properties.insert(QStringLiteral("NoEstacion"), *number);
  request.Properties.insert(QStringLiteral("HideHistorico"), true);
  ShowRegisteredWindow(request);
}
