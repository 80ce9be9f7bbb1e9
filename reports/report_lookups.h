// TReportLookups: the one chooser behind the lookup buttons of every report
// filter and launcher, per master table. A choice answers the code and the
// description (both empty when nothing was chosen).
//
// A table whose browser leaf is registered in the window factory opens
// through ChooseFromLeaf (Title the table's caption; CodeClient for the
// authorised persons of one customer) and gives its RecFile; otherwise the
// record browser (ChooseRecord) runs over a private copy of the table, with
// the same caption, so no window's cursor moves. An empty table gives
// system message 9 and no window. The description is read by code on the
// primary index, the table's index and position put back.
//
// Titles of fields come from each table's field dictionary (products
// through IProductInfoWindow); empty when the dictionary has none.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;
class TKelvoDataModules;
namespace nuxtor {
class TNUXTORTable;
}

enum class TLookupKind {
  Departamentos,
  Productos,
  Depositos,
  Clientes,
  Proveedores,
  Vendedores,
  Zonas,
  Tarjetas,
  Autorizados,
  Usuarios,
  CentrosCosto,
  Bancos,
  Beneficiarios,
  Conceptos,
  Monedas,
  Clasificaciones
};

struct TLookupChoice {
  std::string Code;
  std::string Description;
  bool Chosen() const { return !Code.empty(); }
};

class TReportLookups {
 public:
  explicit TReportLookups(TKelvoDataModules& modules);
  ~TReportLookups();
  TReportLookups(const TReportLookups&) = delete;
  TReportLookups& operator=(const TReportLookups&) = delete;

  // The chooser of `kind`; `customer` limits the authorised persons.
  TLookupChoice Choose(TLookupKind kind, QWidget* owner, const std::string& customer = {});
  // The description of `code`; empty when there is no such record.
  std::string Description(TLookupKind kind, const std::string& code);
  // The dictionary title of `field` (mode 0), empty when it has none.
  std::string Title(TLookupKind kind, const std::string& field);
  // The chooser's caption: the menu entry without "&" and its blank.
  std::string Caption(TLookupKind kind) const;
  // The leaf class of `kind` (empty for the tables without one).
  static std::string LeafClass(TLookupKind kind);

  // One table's chooser: its leaf, caption, fields and dictionary.
  struct TSpec;

 private:
  const TSpec& Spec(TLookupKind kind) const;
  nuxtor::TNUXTORTable& Opened(const TSpec& spec);

  TKelvoDataModules& modules_;
  std::vector<std::function<void()>> closers_;  // the modules opened here
};
