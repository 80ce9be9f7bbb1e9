/*
 * Keeps an ordered, tickable list of payment forms in step with a small text file. Load fixes the
 * path and rebuilds the list, the user's moves and ticks change it in memory, and Save writes the
 * ticked entries to that same path, so Load has to come first. Names are UTF-8 in memory and
 * Windows-1252 in the file; the pair Origen and Tipo identifies a form, not its name.
 */
#include "reports/payment_form_list.h"

#include <algorithm>
#include <filesystem>
#include <cctype>
#include <fstream>
#include <sstream>

#include "core/atomic_file.h"
#include "core/path_mapper.h"
#include "core/settings.h"
#include "core/text_codec.h"

namespace {

// The limit of 18 characters, sign included, keeps std::stoll from overflowing, since int64_t
// holds every 18-digit number. A lone "-", a "+" or a blank is refused, and out is untouched on
// failure.
bool WholeNumber(const std::string& text, int64_t& out) {
  if (text.empty() || text.size() > 18) return false;
  std::size_t at = text[0] == '-' ? 1 : 0;
  if (at == text.size()) return false;
  for (std::size_t i = at; i < text.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  out = std::stoll(text);
  return true;
}

}  // namespace

std::string TPaymentFormList::FileName(int option, const std::string& user) {
  const TKelvoSettings& s = Settings();
  return s.EXECPATH + s.METRICSPATH + "ParamPago" + std::to_string(option) + user + ".qz";
}

std::vector<TPaymentForm> TPaymentFormList::Parse(const std::string& text) {
  std::vector<TPaymentForm> forms;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // Load opens the file in binary, so the "\r" of each "\r\n" is still there and would end up in
    // the name.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t first = line.find(',');
    const std::size_t second = first == std::string::npos ? first : line.find(',', first + 1);
    if (second == std::string::npos) continue;
    int64_t origen = 0, tipo = 0;
    // In "0,2,Name" the commas are at 1 and 3, so the fields are "0" and one character from
    // position 2, "2".
    if (!WholeNumber(line.substr(0, first), origen) || !WholeNumber(line.substr(first + 1, second - first - 1), tipo))
      continue;
    // Built-in (0), the payment-forms table (1) or special (2): any other
    // origin is a damaged line, which matches no form.
    if (origen < 0 || origen > 2) continue;
    // Ticked is true because Text writes ticked forms only.
    forms.push_back({static_cast<int>(origen), tipo, Win1252ToUtf8(line.substr(second + 1)), true});
  }
  return forms;
}

std::vector<TPaymentForm> TPaymentFormList::AllForms(int option,
                                                    const std::vector<std::pair<std::string, std::string>>& table,
                                                    const std::string& apartados) {
  std::vector<TPaymentForm> forms = {{0, 0, "Efectivo"},      {0, 1, "Cheque"},      {0, 2, "Débito"},
                                     {0, 8, "Transferencias"}, {0, 3, "T.Crédito"}, {0, 4, "Retenciones"},
                                     {0, 6, "Adelantos"}};
  // Sales are also paid by financing and layaways.
  if (option == 6) {
    forms.push_back({0, 5, "Financiamiento"});
    forms.push_back({0, 7, apartados});
  }
  forms.push_back({2, 90, "Saldo"});
  forms.push_back({2, kVuelto, "Vuelto"});
  for (const auto& [code, name] : table) {
    int64_t tipo = 0;
    // Origen 1 keeps a table row with code 3 apart from the built-in {0, 3}. A row whose code is
    // not a whole number is left out.
    if (WholeNumber(code, tipo)) forms.push_back({1, tipo, name});
  }
  return forms;
}

void TPaymentFormList::Load(int option, const std::string& user,
                            const std::vector<std::pair<std::string, std::string>>& table,
                            const std::string& apartados) {
  path_ = FileName(option, user);
  entries_.clear();
  {
    std::ifstream in(ResolvePath(path_), std::ios::binary);
    if (in) entries_ = Parse(std::string(std::istreambuf_iterator<char>(in), {}));
  }
  // The Ticked test limits the match to forms from the file. The loop below appends unticked
  // entries to this same list, and without the test a second table row with an equal code would be
  // dropped. A saved form keeps its saved name.
  const auto saved = [this](int origen, int64_t tipo) {
    return std::any_of(entries_.begin(), entries_.end(),
                       [&](const TPaymentForm& f) { return f.Ticked && f.Origen == origen && f.Tipo == tipo; });
  };
  const std::vector<TPaymentForm> others = AllForms(option, table, apartados);
  for (const TPaymentForm& f : others)
    if (!saved(f.Origen, f.Tipo)) entries_.push_back(f);
}

bool TPaymentFormList::AnyTicked() const {
  return std::any_of(entries_.begin(), entries_.end(), [](const TPaymentForm& f) { return f.Ticked; });
}

// The target index counts after the removal: in A B C D, moving 0 to 2 gives B C A D, and moving 3
// to 1 gives A D B C. Moving to the last index inserts at the end.
void TPaymentFormList::Move(int from, int to) {
  const int count = static_cast<int>(entries_.size());
  if (from < 0 || to < 0 || from >= count || to >= count || from == to) return;
  TPaymentForm moved = entries_[static_cast<std::size_t>(from)];
  entries_.erase(entries_.begin() + from);
  entries_.insert(entries_.begin() + to, std::move(moved));
}

void TPaymentFormList::Marcar(int tag) {
  for (TPaymentForm& f : entries_) f.Ticked = tag == 0 ? true : tag == 1 ? false : !f.Ticked;
}

std::string TPaymentFormList::Text() const {
  std::string text;
  for (const TPaymentForm& f : entries_)
    if (f.Ticked) text += std::to_string(f.Origen) + "," + std::to_string(f.Tipo) + "," + Utf8ToWin1252(f.Name) + "\r\n";
  return text;
}

std::string TPaymentFormList::Save() const {
  // Without a Load there is no path: nothing is written, and the empty result reads the same as
  // success.
  if (path_.empty()) return {};
  const std::string text = Text();
  std::error_code ignored;
  // A failure to create the folder is not reported here; the caller gets the result of the write.
  // With nothing ticked an empty file is written, and the next Load shows every form unticked.
  std::filesystem::create_directories(std::filesystem::path(ResolvePath(path_)).parent_path(), ignored);
  return WriteFileReplacing(ResolvePath(path_),
                            std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}
