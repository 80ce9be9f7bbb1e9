/*
 * Fills a layout component with a field of a master table. AssignMasterField, the callback given
 * to the variable registry, turns the table number into a source table and a field list, and
 * FindValueInFile then converts the value by its data type, with TieneDecimales applying the
 * list's presentation. Label jobs take the record from a label slot, copied into the job's
 * TableAjuste, rather than from the source table. Field lists come from the shared
 * MasterFieldLists when preloaded; otherwise TMasterFieldState prepares them on first use and
 * releases them when it is destroyed. Exceptions stop inside these routines, so one unreadable
 * value does not end the printing.
 */
#include "printing/master_fields.h"

#include <QFileInfo>
#include <QImage>
#include <cmath>
#include <exception>

#include "core/data/data_modules.h"
#include "core/data/table_state_guard.h"
#include "core/path_mapper.h"
#include "core/picture_files.h"
#include "core/settings.h"
#include "engine/dataset/field_classes.h"
#include "engine/dataset/nuxtor_table.h"
#include "printing/engine_utilities.h"
#include "printing/print_job.h"
#include "printing/value_binder.h"

namespace {

// What a table number reads: its load selector, its source table, and
// whether its condition holds for the job.
struct TMasterTable {
  int Selector = -1;
  nuxtor::TNUXTORTable TDataModuleTrans::*Source = nullptr;
};

// Several numbers share a source table: 4, 5 and 7 read FSOURCE_CLIE, 3 and 6 FSOURCE_INV, 8 and 9
// FSOURCE_AUTO. The selector tells them apart, because it picks the field list, and it does not
// follow the order of the table numbers. An unlisted number, such as 10, gives nothing and the
// component stays as it was.
std::optional<TMasterTable> MasterTable(int table) {
  switch (table) {
    case 3: return TMasterTable{0, &TDataModuleTrans::FSOURCE_INV};
    case 4: return TMasterTable{2, &TDataModuleTrans::FSOURCE_CLIE};
    case 5: return TMasterTable{1, &TDataModuleTrans::FSOURCE_CLIE};
    case 6: return TMasterTable{4, &TDataModuleTrans::FSOURCE_INV};
    case 7: return TMasterTable{6, &TDataModuleTrans::FSOURCE_CLIE};
    case 8: return TMasterTable{5, &TDataModuleTrans::FSOURCE_AUTO};
    case 9: return TMasterTable{3, &TDataModuleTrans::FSOURCE_AUTO};
    case 11: return TMasterTable{7, &TDataModuleTrans::FSOURCE_VEN};
    case 12: return TMasterTable{8, &TDataModuleTrans::FSOURCE_DEP};
    case 13: return TMasterTable{9, &TDataModuleTrans::FSOURCE_ZON};
    default: return std::nullopt;
  }
}

// The layout has an authorised-persons band (a sub-detail band of Tag 7).
bool ExisteBandaAuto(TPrintJob& job) {
  if (!job.Runner()) return false;
  for (const LayoutBand& band : job.Runner()->Document().Bands)
    if (band.Type == BandType::SubDetail && band.Tag == 7) return true;
  return false;
}

// When this is false the component is left untouched, not blanked. Table 9 passes on either of two
// grounds: an authorised total, or a layout with the band for authorised persons.
bool ConditionHolds(TPrintJob& job, int table) {
  const RegEncOperacion& e = job.FormatEnc;
  switch (table) {
    case 9: return !e.Total_Autorizado.empty() || ExisteBandaAuto(job);
    case 11: return !e.Total_VendedorActivo.str().empty();
    case 12: return e.Dep_Source > 0;
    case 13: return !e.ZonaVenta.empty();
    default: return true;
  }
}

// Writes a text as a bar code or as the caption.
void PutText(TPrintJob& job, LayoutComponent& component, const QString& text, bool es_barra) {
  // A bar code is tried for a component of any class, while plain text reaches labels alone; for
  // other classes the call does nothing.
  if (es_barra) TValueBinder(job).ElaborarCodigoBarra(component, text);
  else if (component.Class == ComponentClass::Label) component.Caption = text;
}

QString FieldText(nuxtor::TField& field) { return QString::fromStdString(field.AsString()); }

// The folder word and key field of a picture's table (LocalFileListaName).
bool PictureFolderOf(TPrintJob& job, nuxtor::TNUXTORTable& table, std::string& word, std::string& key) {
  // Backslashes are turned round first, because QFileInfo does not split at them on every platform
  // and would take the whole path for the name. The name is put in upper case and the comparison
  // respects case, so an entry of the list matches only in upper case.
  const QString name = QFileInfo(QString::fromStdString(table.TableName()).replace(u'\\', u'/')).fileName().toUpper();
  // Tables are opened by name with or without their extension.
  qsizetype position = -1;
  for (qsizetype i = 0; i < job.LocalFileListaName.size() && position < 0; ++i)
    if (job.LocalFileListaName[i].section(u'.', 0, 0) == name.section(u'.', 0, 0)) position = i;
  const TKelvoSettings& s = Settings();
  // The position found in LocalFileListaName is used as the row here, so both must keep the same
  // order: a row inserted in one alone would send later tables to the wrong folder and key.
  const std::pair<std::string, const char*> folders[] = {
      {"DEPARTAMENTO", "FD_CODIGO"}, {s.FixPrefijoInventario, "FI_CODIGO"},
      {"DEPOSITOS", "FDP_CODIGO"},   {"PROVEEDORES", "FP_CODIGO"},
      {s.FixPrefijoClientes, "FC_CODIGO"}, {s.FixPrefijoAutorizados, "FCA_CODIGOAUTORIZADO"},
      {"TARJETAS", "FTJ_CODIGO"},    {"ZONAS", "FZ_CODIGO"},
      {"VENDEDOR", "FV_CODIGO"},     {"BANCOS", "FB_NOCUENTA"},
      {"CONCEPTOS", "FBC_CODIGO"},   {"BENEFICIARIO", "FBB_CODIGO"}};
  // Covers a table that is not in the list and a list longer than these twelve rows.
  if (position < 0 || position >= static_cast<qsizetype>(std::size(folders))) return false;
  word = folders[position].first;
  key = folders[position].second;
  return true;
}

// LoadImagenesFromDisco: the record's picture file, ".BMP" then ".JPG".
void LoadImagenesFromDisco(TPrintJob& job, nuxtor::TNUXTORTable& table, const std::string& field,
                           LayoutComponent& image) {
  std::string word, key;
  if (!PictureFolderOf(job, table, word, key)) return;
  nuxtor::TField* key_field = table.FindField(key);
  if (!key_field) return;
  const TKelvoSettings& s = Settings();
  // The file is looked up by the field's name and the record's key value, so two picture fields of
  // one record can have different files.
  const std::optional<std::string> file =
      FindPictureFile(PictureFolder(s.DATABASEPATH, s.DATAPATH, word, ""), field, key_field->AsString());
  if (!file) return;
  QImage picture(QString::fromStdString(*file));
  // A file that does not decode leaves the image empty, as PutPicture has already cleared it.
  if (!picture.isNull()) image.PictureImage = picture;
}

void PutPicture(TPrintJob& job, nuxtor::TNUXTORTable& table, nuxtor::TField& field, LayoutComponent& component) {
  if (component.Class != ComponentClass::Image) return;
  // Cleared before anything is read, so a record without a picture does not show the one before
  // it.
  component.Picture.clear();
  component.PictureImage = QImage();  // EmptyImage
  const std::vector<uint8_t> bytes = field.AsBytes();
  // The disk is tried just when the field is empty and external pictures are allowed. Bytes that
  // do not decode give an empty picture and no search on disk.
  if (!bytes.empty() || !Settings().AllowImagenesExternas) {
    QImage picture;
    if (!bytes.empty()) picture.loadFromData(bytes.data(), static_cast<int>(bytes.size()));
    component.PictureImage = picture;
    return;
  }
  LoadImagenesFromDisco(job, table, field.FieldName(), component);
}

// The lookup box's first shown field for `text`, the lookup table's index
// and record put back afterwards.
QString LookupText(const TMasterField& entry, const QString& text) {
  nuxtor::TNUXTORTable& lookup = *entry.Lookup;
  const TTableStateGuard guard(lookup);
  // The bookmark is taken before the index changes, so it marks the record the table stood on.
  const nuxtor::TBookmark mark = lookup.GetBookmark();
  QString result;
  bool found = false;
  const std::string index = lookup.IndexName();
  const nuxtor::Variant key(text.toStdString());
  // The key is tried first under the empty index name, then under the index that was active, if it
  // had a name.
  lookup.SetIndexName("");
  found = lookup.FindKey({key});
  if (!found && !index.empty()) {
    lookup.SetIndexName(index);
    found = lookup.FindKey({key});
  }
  if (found) {
    // LookupField may hold several names parted by tabs; the first one is shown.
    if (nuxtor::TField* shown = lookup.FindField(entry.LookupField.section(u'\t', 0, 0).toStdString()))
      result = FieldText(*shown);
  }
  if (lookup.BookmarkValid(mark)) lookup.GotoBookmark(mark);
  // A null text means there was no match, and the caller then leaves the component alone. An empty
  // field of a record that was found is not null and does get written.
  return found ? result : QString();
}

}  // namespace

// ---- Field lists.

MasterFieldLists& MasterFieldLists::Shared() {
  static MasterFieldLists lists;
  return lists;
}

void MasterFieldLists::Preload(int selector, TMasterFieldList list) {
  // at() throws for a selector outside the array, where [] would write past it.
  preloaded_.at(static_cast<std::size_t>(selector)) = std::move(list);
}
void MasterFieldLists::Unload(int selector) { preloaded_.at(static_cast<std::size_t>(selector)).reset(); }
// The pointer leads into the stored list, so it holds until Preload or Unload is called for the
// same selector.
const TMasterFieldList* MasterFieldLists::Preloaded(int selector) const {
  const auto& list = preloaded_.at(static_cast<std::size_t>(selector));
  return list ? &*list : nullptr;
}

void MasterFieldLists::Install(Preparer prepare, Releaser release) {
  prepare_ = std::move(prepare);
  release_ = std::move(release);
}

std::optional<TMasterFieldList> MasterFieldLists::Prepare(int selector, nuxtor::TNUXTORTable* source) const {
  if (prepare_) return prepare_(selector, source);
  // Until the screens are read: every string field is a text edit.
  if (!source || !source->Active()) return std::nullopt;
  TMasterFieldList list;
  for (nuxtor::TField* field : source->Fields())
    if (field->DataType() == nuxtor::ftString) {
      TMasterField entry;
      entry.NameCampo = QString::fromStdString(field->FieldName());
      list.push_back(entry);
    }
  return list;
}

void MasterFieldLists::Release(int selector) const {
  if (release_) release_(selector);
}

TMasterFieldState::~TMasterFieldState() { DisposeEtiquetas(); }

const TMasterFieldList* TMasterFieldState::List(int selector, nuxtor::TNUXTORTable* source) {
  const MasterFieldLists& lists = MasterFieldLists::Shared();
  // A preloaded list is returned without being noted in prepared_, so DisposeEtiquetas does not
  // release what this object did not prepare.
  if (const TMasterFieldList* preloaded = lists.Preloaded(selector)) return preloaded;
  auto& mine = prepared_.at(static_cast<std::size_t>(selector));
  if (!mine) {
    try {
      mine = lists.Prepare(selector, source);
    } catch (const std::exception&) {
      // A failed preparation is not remembered: this call returns null and the next one for the
      // selector tries again.
      mine.reset();
    }
  }
  return mine ? &*mine : nullptr;
}

void TMasterFieldState::DisposeEtiquetas() {
  // Products, warehouses, suppliers, customers, sellers, zones, authorised
  // persons, banks, bank concepts, beneficiaries.
  for (const int selector : {0, 8, 1, 2, 7, 9, 3, 4, 5, 6}) {
    auto& mine = prepared_[static_cast<std::size_t>(selector)];
    if (!mine) continue;
    // Emptied before the release, so a second call, such as the destructor's after an explicit
    // one, does not release it twice. The catch below also matters there, since an exception
    // leaving a destructor ends the program.
    mine.reset();
    try {
      MasterFieldLists::Shared().Release(selector);
    } catch (const std::exception&) {
      // A release that fails leaves nothing behind for the job.
    }
  }
}

// ---- Values.

bool TieneDecimales(TPrintJob& job, const TMasterFieldList* list, nuxtor::TNUXTORTable& table, const QString& field,
                    bool es_barra, LayoutComponent& component) {
  // The result says whether a number shows decimals; for text fields the call is made for what it
  // writes into the component. Without a list, an entry or the field itself the answer is true and
  // nothing is written.
  if (!list) return true;
  const auto entry = std::find_if(list->begin(), list->end(),
                                  [&](const TMasterField& f) { return f.NameCampo == field; });
  if (entry == list->end()) return true;
  nuxtor::TField* source = table.FindField(field.toStdString());
  if (!source) return true;
  switch (entry->Tipo) {
    case 1: PutText(job, component, FieldText(*source), es_barra); break;
    case 2: return entry->Decimales;
    case 4:
    case 5: {
      QString text;
      try {
        // A number with no item gives an empty text, and so does a field that cannot be read as an
        // integer; the component is then emptied, not left with its old text.
        text = entry->Items.value(source->AsInteger());
      } catch (const std::exception&) {
        text.clear();
      }
      PutText(job, component, text, es_barra);
      break;
    }
    case 10: PutText(job, component, QString::fromStdString(Settings().SiNo[source->AsBoolean() ? 1 : 0]), es_barra); break;
    case 11:
      if (entry->Lookup) {
        try {
          const QString text = FieldText(*source);
          const QString shown = LookupText(*entry, text);
          // No match keeps the component's present content, unlike the item lists above, which
          // write an empty text.
          if (!shown.isNull()) PutText(job, component, shown, es_barra);
        } catch (const std::exception&) {
          // Errors are swallowed.
        }
      }
      break;
    default: break;
  }
  return true;
}

void FindValueInFile(TPrintJob& job, const TMasterFieldList* list, nuxtor::TNUXTORTable& table, const QString& field,
                     bool es_barra, LayoutComponent& component) {
  try {
    nuxtor::TField* source = table.FindField(field.toStdString());
    if (!source) return;
    TValueBinder binder(job);
    // A bar code takes the field's own text, with no number format applied. If either way of
    // writing fails, a label is emptied so that no earlier amount stays on it.
    const auto number = [&](Currency value, bool use_decimal) {
      try {
        if (es_barra) binder.ElaborarCodigoBarra(component, QString::fromStdString(source->AsString()));
        else binder.ReviewMontoLetras(component, value, use_decimal, false, u' ', false);
      } catch (const std::exception&) {
        PutText(job, component, QString(), false);
      }
    };
    switch (source->DataType()) {
      case nuxtor::ftString:
      case nuxtor::ftFixedChar:
      case nuxtor::ftWideString: TieneDecimales(job, list, table, field, es_barra, component); break;
      case nuxtor::ftSmallint:
      case nuxtor::ftInteger:
      case nuxtor::ftWord:
      case nuxtor::ftAutoInc:
      // Whole numbers skip the field list and show no decimals.
      case nuxtor::ftLargeint: number(Currency::FromInteger(source->AsLargeInt()), false); break;
      case nuxtor::ftBoolean:
        PutText(job, component, QString::fromStdString(Settings().SiNo[source->AsBoolean() ? 1 : 0]), es_barra);
        break;
      case nuxtor::ftFloat:
      case nuxtor::ftCurrency:
      case nuxtor::ftBCD: {
        LayoutComponent probe;  // the presentation's answer only
        // A money field is read as the amount it holds, not through a double.
        const Currency value = source->DataType() == nuxtor::ftFloat ? Currency::FromDouble(source->AsFloat())
                                                                      : source->AsCurrency();
        // TieneDecimales may write a text as well as answer, for example with an entry of Tipo 1.
        // The probe takes that text, so the real component is written once, by `number`.
        number(value, TieneDecimales(job, list, table, field, false, probe));
        break;
      }
      case nuxtor::ftDate:
      case nuxtor::ftDateTime: {
        const TDateTime date = source->AsDateTime();
        // A date of zero or less counts as no date and gives an empty text.
        if (!(date > 0)) PutText(job, component, QString(), es_barra);
        else PutText(job, component, ConvertFecha(component, date), es_barra);
        break;
      }
      case nuxtor::ftMemo:
      case nuxtor::ftFmtMemo:
        if (es_barra) break;
        // Memos, like pictures, are not turned into bar codes; a component that asks for one keeps
        // its content.
        CleanDataMemo(component);
        AddMemoField(false, table, component, 1, source->FieldName());
        break;
      case nuxtor::ftGraphic:
      case nuxtor::ftBlob:
        if (!es_barra) PutPicture(job, table, *source, component);
        break;
      default: break;
    }
  } catch (const std::exception&) {
    // The component keeps what it had at that moment.
  }
}

// "3-2" gives 3 and 2, "3" gives 3 and 1, and an empty hint gives 1 and 1. A part that is not a
// number becomes 1, so "x-4" gives 1 and 4. In "-2" the dash is the separator, which gives 1 and
// 2.
void LabelHintNumbers(const QString& hint, int& slot, int& second) {
  bool ok = false;
  const qsizetype dash = hint.indexOf(u'-');
  slot = (dash < 0 ? hint : hint.left(dash)).trimmed().toInt(&ok);
  if (!ok) slot = 1;
  second = 1;
  if (dash >= 0) {
    second = hint.mid(dash + 1).trimmed().toInt(&ok);
    if (!ok) second = 1;
  }
}

// Empties the content for every class at once, so the caller need not know whether it has a label,
// a memo or an image.
void BlankComponent(LayoutComponent& component) {
  component.Caption.clear();
  component.Lines.clear();
  component.Picture.clear();
  component.PictureImage = QImage();
}

// Overwrites the table's current record in memory, with no edit or post, so that its fields then
// read the slot's values. A record shorter than the table's is refused before anything is written;
// a longer one is used up to the table's size.
bool CopyRecordToTable(nuxtor::TNUXTORTable& table, const std::vector<uint8_t>& record) {
  uint8_t* buffer = table.ActiveBuffer();
  const int32_t size = table.RecordSize();
  if (!buffer || size <= 0 || record.size() < static_cast<std::size_t>(size)) return false;
  std::copy(record.begin(), record.begin() + size, buffer);
  // BLOB values read for the table's own record must not serve the slot's.
  for (nuxtor::TField* field : table.Fields())
    if (field->IsBlob()) table.CloseBlob(field);
  return true;
}

void AssignMasterField(TPrintJob& job, int table_number, const QString& field, bool es_barra,
                       LayoutComponent& component) {
  try {
    const std::optional<TMasterTable> master = MasterTable(table_number);
    TKelvoDataModules* data = job.Data();
    if (!master || !data || field.isEmpty()) return;
    if (!ConditionHolds(job, table_number)) return;
    nuxtor::TNUXTORTable& source = data->DataModuleTrans.*(master->Source);
    // The list belongs to the master table even when the value comes from a label slot below, so a
    // field keeps the same presentation on both paths.
    const TMasterFieldList* list = job.Extension<TMasterFieldState>().List(master->Selector, &source);
    const int kind = job.SourceOpePrint;
    // Kind 21 reads all its tables from the label slot. Kind 22 does so except for table 9, which
    // still comes from its source table.
    const bool label_path = kind == 21 || (kind == 22 && table_number != 9);
    if (!label_path) {
      // A closed source table leaves the component as it was, whereas a label slot without a
      // record blanks it.
      if (source.Active()) FindValueInFile(job, list, source, field, es_barra, component);
      return;
    }
    nuxtor::TNUXTORTable* labels = job.TableAjuste;
    if (!labels || !labels->Active()) return;
    int slot = 1, second = 1;
    LabelHintNumbers(component.Hint, slot, second);
    // A slot outside 1-10, or one the row does not fill, prints nothing.
    const std::vector<uint8_t>* record = slot >= 1 && slot <= 10 ? LabelSlotRecord(job, slot) : nullptr;
    // The copy must succeed before the value is read: FindValueInFile sees just the table's
    // current record, and would otherwise print whatever record TableAjuste stood on.
    if (!record || !CopyRecordToTable(*labels, *record)) {
      BlankComponent(component);
      return;
    }
    FindValueInFile(job, list, *labels, field, es_barra, component);
  } catch (const std::exception&) {
    // A value that cannot be read leaves the component as it was.
  }
}

// The callback gets its job, table number and field with each call, so registering it ties it to
// no particular job.
void RegisterMasterFields() { TVariableRegistry::Shared().RegisterFieldValues(AssignMasterField); }
