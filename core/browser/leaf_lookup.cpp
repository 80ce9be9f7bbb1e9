/*
 * Keeps a process-wide map from leaf class name to lookup function, and sends each search either
 * to the function installed for its class or to a plain record browser built on the spot. Callers
 * see the same result type both ways.
 */
#include "core/browser/leaf_lookup.h"

#include <map>

#include "core/browser/info_form.h"

namespace {

std::map<std::string, TLeafLookup, std::less<>>& Lookups() {
  static std::map<std::string, TLeafLookup, std::less<>> lookups;
  return lookups;
}

}  // namespace

void InstallLeafLookup(std::string_view class_name, TLeafLookup lookup) {
  auto& lookups = Lookups();
  // The old entry goes first because emplace leaves an existing key untouched; an empty lookup
  // therefore just removes the class.
  if (auto found = lookups.find(class_name); found != lookups.end()) lookups.erase(found);
  if (lookup) lookups.emplace(std::string(class_name), std::move(lookup));
}

bool LeafLookupInstalled(std::string_view class_name) { return Lookups().find(class_name) != Lookups().end(); }

void ResetLeafLookups() { Lookups().clear(); }

TLeafLookupResult LookupInLeaf(QWidget* owner, const TLeafLookupRequest& request) {
  if (auto found = Lookups().find(request.ClassName); found != Lookups().end()) return found->second(owner, request);
  TKelvoInfoForm info(owner);
  info.setWindowTitle(QStringLiteral("INFORMACION ") + request.Caption);
  info.SourceName = request.Caption;
  info.AllowField = request.AllowField;
  info.TableSource = request.TableSource;
  info.TablePersistent = request.TablePersistent;
  info.SourceFieldOrigen = request.KeyField;
  TLeafLookupResult result;
  // When InitForm fails the result goes back empty, and an empty RecFile reads as none chosen.
  if (!info.InitForm(&info)) return result;
  if (request.ToolMenu) request.ToolMenu(*info.ToolMenu);
  info.LoadRegister(true);
  info.exec();
  result.RecFile = info.RecFile;
  result.RectText = info.RectText;
  result.NameIndex = info.NameIndex;
  return result;
}
