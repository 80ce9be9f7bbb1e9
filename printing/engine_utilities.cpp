/*
 * Helps the value routines turn names, marks, dates, memos and table records into what a label or
 * memo prints. The functions keep no state of their own: what lasts between calls is the Hint of
 * the component and the position of the table passed in. Key lookups select the empty index name,
 * which is the primary key, and an IndexRestorer declared before that puts the former index back
 * when the function is left.
 */
#include "printing/engine_utilities.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>

#include "core/data/stored_document.h"
#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "engine/dataset/nuxtor_table.h"

namespace {

// The hint counts as well as the caption because printing can overwrite the caption (AddMemoField,
// CleanDataMemo). Once a mark has been copied to the hint, the next call still finds it.
bool HasMark(const LayoutComponent& component, QChar mark) {
  return component.Caption.contains(mark) || component.Hint.contains(mark);
}

// Sets a table's index back when the operation ends, on every path.
class IndexRestorer {
 public:
  // Takes the index name in use at this moment, so it must be declared before the first
  // SetIndexName.
  explicit IndexRestorer(nuxtor::TNUXTORTable& table) : table_(table), index_(table.IndexName()) {}
  ~IndexRestorer() {
    // Destructors are noexcept by default: an exception leaving this one would end the program, so
    // it is swallowed.
    try {
      if (table_.IndexName() != index_) table_.SetIndexName(index_);
    } catch (...) {
      // A table closed under us keeps no index to restore.
    }
  }
  IndexRestorer(const IndexRestorer&) = delete;
  IndexRestorer& operator=(const IndexRestorer&) = delete;

 private:
  nuxtor::TNUXTORTable& table_;
  std::string index_;
};

}  // namespace

// For "Total_3_12", part 0 is "Total" and gives 0, part 1 gives 3 and part 2 gives 12.
uint8_t FindUnderScore(const QString& name, int part) {
  const QStringList parts = name.split(u'_');
  if (part < 0 || part >= parts.size()) return 0;
  bool ok = false;
  const long long value = parts[part].trimmed().toLongLong(&ok);
  if (!ok) return 0;
  // Going through unsigned keeps negative numbers in range: -1 gives 255, and 300 gives 44.
  return static_cast<uint8_t>(static_cast<unsigned long long>(value) % 256);
}

QString GetString(const QString& text, int field, QChar separator) {
  const QStringList fields = text.split(separator);
  // The split yields at least one field, even for an empty text, so the clamp's upper bound is
  // never below 1. Field 0 or less gives the first field.
  const QString chosen = fields.value(std::clamp(field, 1, static_cast<int>(fields.size())) - 1);
  return chosen == QLatin1String("NONE") ? QString() : chosen;
}

QString VerifyCadena(const QString& text) { return text.isEmpty() ? QStringLiteral("0") : text; }

QString SinInterrogacion(const QString& text) { return text.startsWith(u'?') ? text.mid(1) : text; }

QString GetRealMask(LayoutComponent& component, const QString& mask) {
  if (!HasMark(component, u'/')) return mask;
  component.Hint = QStringLiteral("/");
  return kFormatEnteros;
}

Currency GetRealMonto(LayoutComponent& component, Currency amount) {
  if (!HasMark(component, u'/')) return amount;
  component.Hint = QStringLiteral("/");
  return amount.TruncTo(0);
}

QString ConvertFecha(LayoutComponent& component, TDateTime date) {
  // The "@" is tested first, so a label with both marks prints the date in words and its COPY
  // slice is ignored.
  if (component.Class == ComponentClass::Label && HasMark(component, u'@')) {
    component.Hint = QStringLiteral("@");
    return QString::fromStdString(FormatDateTime("dd \"de\" mmmm \" de \" yyyy", date));
  }
  return ProcesarLaFecha(component, QString::fromStdString(DateToStr(date)));
}

QString ProcesarLaFecha(const LayoutComponent& component, const QString& date_text) {
  if (component.Class != ComponentClass::Label || !component.Caption.contains(QLatin1String("COPY"), Qt::CaseInsensitive))
    return date_text;
  const qsizetype comma = component.Caption.indexOf(u',');
  if (comma < 0) return date_text;
  static const QRegularExpression not_digit(QStringLiteral("[^0-9]"));
  bool start_ok = false, length_ok = false;
  // Dropping every non-digit removes the word COPY and any sign. "COPY4,7" gives start 4 and
  // length 7, which cuts "05/03/2021" to "03/2021". A side without digits fails the conversion and
  // the whole date is kept.
  const int start = QString(component.Caption.left(comma)).remove(not_digit).toInt(&start_ok);
  const int length = QString(component.Caption.mid(comma + 1)).remove(not_digit).toInt(&length_ok);
  if (!start_ok || !length_ok || start < 1) return date_text;
  return date_text.mid(start - 1, length);
}

void CleanDataMemo(LayoutComponent& component) {
  if (component.Class == ComponentClass::Label) component.Caption.clear();
  if (component.Class == ComponentClass::Memo) component.Lines.clear();
}

bool CheckOtro(const QString& text, const QString& other, bool compare) {
  if (text.trimmed().isEmpty()) return true;
  return compare && text.trimmed().toUpper() == other.trimmed().toUpper();
}

bool FindInTable(nuxtor::TNUXTORTable& table, const nuxtor::Variant& key) {
  IndexRestorer restore(table);
  table.Refresh();
  table.SetIndexName("");
  return table.FindKey({key});
}

std::string FindProveedorCliente(nuxtor::TNUXTORTable& table, const std::string& key, const std::string& field) {
  IndexRestorer restore(table);
  table.Refresh();
  table.SetIndexName("");
  // The search comes before the test of the field, so the table is positioned even when no field
  // is asked for.
  if (!table.FindKey({nuxtor::Variant(key)}) || field.empty()) return {};
  return table.FieldByName(field)->AsString();
}

void AddMemoField(bool print_blank, nuxtor::TNUXTORTable& table, LayoutComponent& target, int source,
                  const std::string& field) {
  // A company table that was already open stays open but is left at its first record. Source 1
  // needs a table that is open and on the wanted record.
  const bool opened_here = source == 0 && !table.Active();
  if (opened_here) table.Open();
  if (source == 0) table.First();
  std::string text = table.FieldByName(field)->AsString().substr(0, 32767);
  if (opened_here) table.Close();
  // Each character is replaced singly, so a CR LF pair becomes two blanks.
  for (char& c : text)
    if (c == '\r' || c == '\n') c = ' ';
  const QString value = QString::fromStdString(text);
  // The target keeps its earlier content here; it is not emptied.
  if (value.trimmed().isEmpty() && !print_blank) return;
  if (target.Class == ComponentClass::Memo) target.Lines = QStringList{value};
  else target.Caption = value;
}

void GetMemo(std::string_view text, ArrayDetalle& lines) { SplitMemoLines(text, lines); }

Currency GetDescuentoIVA(int type, const RegEncOperacion& header, const RegItemsProducto& line) {
  const Currency percent = header.Total_DctoIVA_Alicuota;
  if (type == 0) return percent;
  // A percentage of zero or less gives no amount for type 1, while type 0 returns it as it stands.
  // With 10 percent, a price of 200.00 gives 20.00.
  if (type != 1 || percent <= Currency()) return {};
  return TruncDecimalAllow(true, line.PrecioSinDescuento * percent / Currency::FromInteger(100), 0, true);
}

Currency GetPuntosIVA(const RegEncOperacion&, int) { return {}; }

TDateTime GetFechaVencimientoLote(nuxtor::TNUXTORTable& lots, const std::string& product, const std::string& batch,
                                  int mode, int32_t batch_key) {
  // Tested before the table is touched, so other modes leave its index and record alone. Unlike
  // FindInTable, the lookup does not refresh the table.
  if (mode != 1) return 0;
  IndexRestorer restore(lots);
  lots.SetIndexName("");
  if (!lots.FindKey({nuxtor::Variant(product), nuxtor::Variant(batch), nuxtor::Variant(batch_key)})) return 0;
  return lots.FieldByName("FL_VENCIMIENTO")->AsDateTime();
}

double GetCambioDolar(nuxtor::TNUXTORTable& currencies) {
  IndexRestorer restore(currencies);
  currencies.SetIndexName("");
  if (!currencies.FindKey({nuxtor::Variant("2")})) return 0;
  return currencies.FieldByName("FM_FACTOR")->AsFloat();
}
