/*
 * Shows the next cheque number and four lists of print formats for a bank account. The constructor
 * builds the controls and, when asked, fills each list from the available formats; TBancosForm
 * then selects entries through FindFormatos and reads the controls back when saving. A list left
 * without formats shows a message and is disabled, and TBancosForm relies on that state to leave
 * its stored name alone.
 */
#include "masters/bancos_formatos_form.h"

#include <memory>

#include <QComboBox>
#include <QFormLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/print_formats.h"
#include "core/widgets/kelvo_number_edit.h"

namespace {

constexpr int kBankKind = 18;
constexpr const char* kNoFormats = "No existen formatos disponibles";

QComboBox* List(QWidget* parent, const char* name) {
  auto* combo = new QComboBox(parent);
  combo->setObjectName(QString::fromUtf8(name));
  combo->setMinimumWidth(260);
  return combo;
}

}  // namespace

TKelvoBancosFormatosForm::TKelvoBancosFormatosForm(QWidget* owner, bool load_lists) : TEForm(owner) {
  setObjectName(QStringLiteral("KelvoBancosFormatosForm"));
  setWindowTitle(QString::fromUtf8("Formatos de Impresión"));
  RealHelpTopic = 50750;
  auto* layout = new QVBoxLayout(this);
  PanelBack = new QWidget(this);
  PanelBack->setObjectName(QStringLiteral("PanelBack"));
  auto* form = new QFormLayout(PanelBack);
  Edit_Cheque = new TKelvoNumberEdit(PanelBack);
  Edit_Cheque->setObjectName(QStringLiteral("Edit_Cheque"));
  Edit_Cheque->KelvoNumberObject().TipoDato = Entero;
  // The cheque number is an identifier, so it is shown as a whole number without thousands
  // separators.
  Edit_Cheque->SetHideSeparator(true);
  Edit_Cheque->SetInitText(Currency());
  form->addRow(QString::fromUtf8("Próximo Cheque :"), Edit_Cheque);
  Formato_Cheques = List(PanelBack, "Formato_Cheques");
  Formato_Debitos = List(PanelBack, "Formato_Debitos");
  Formato_Creditos = List(PanelBack, "Formato_Creditos");
  Formato_Depositos = List(PanelBack, "Formato_Depositos");
  form->addRow(QStringLiteral("Formato  de Cheques :"), Formato_Cheques);
  form->addRow(QString::fromUtf8("Formato de Notas Débito :"), Formato_Debitos);
  form->addRow(QString::fromUtf8("Formato de Notas Crédito :"), Formato_Creditos);
  form->addRow(QStringLiteral("Formato de Depositos :"), Formato_Depositos);
  layout->addWidget(PanelBack);
  auto* accept = new QPushButton(QStringLiteral("&Aceptar"), this);
  accept->setObjectName(QStringLiteral("B_Aceptar001"));
  connect(accept, &QPushButton::clicked, this, [this] { done(mrOk); });
  layout->addWidget(accept, 0, Qt::AlignRight);
  FormCreate();
  // Without loading, the four lists stay empty and enabled.
  if (!load_lists) return;
  // The sub-kinds do not follow the order on screen: credit notes use 3 and deposits 2. Cheques
  // list only the main formats, the other three list all of them.
  LoadFormatosImpresion(Formato_Cheques, 0, false);
  LoadFormatosImpresion(Formato_Debitos, 1, true);
  LoadFormatosImpresion(Formato_Creditos, 3, true);
  LoadFormatosImpresion(Formato_Depositos, 2, true);
}

TKelvoBancosFormatosForm::~TKelvoBancosFormatosForm() = default;

void TKelvoBancosFormatosForm::LoadFormatosImpresion(QComboBox* combo, uint8_t sub_kind, bool all) {
  combo->clear();
  try {
    TListaFormatos list;
    LoadTransaccionesForPrint(false, kBankKind, sub_kind, list, false);
    for (const auto& entry : list)
      if (all || entry->DataFile.EsUnFormatoPrincipal)
        combo->addItem(QString::fromStdString(entry->DataFile.NameReport.str()));
  } catch (const std::exception&) {
    // An unreadable folder lists nothing: the message item below.
    combo->clear();
  }
  // The first format is preselected, so an enabled list filled here always has a current text to
  // save.
  if (combo->count() > 0) {
    combo->setCurrentIndex(0);
    return;
  }
  combo->addItem(QString::fromUtf8(kNoFormats));
  combo->setEnabled(false);
}

// Compares without regard to case, so "cheque a" finds "CHEQUE A", and the first of equal names
// wins. An unknown or empty name falls back to index 0, the first entry.
int TKelvoBancosFormatosForm::FindFormatos(const QComboBox* combo, const std::string& name) {
  const QString wanted = QString::fromStdString(name).toUpper();
  for (int i = 0; i < combo->count(); ++i)
    if (combo->itemText(i).toUpper() == wanted) return i;
  return 0;
}

void TKelvoBancosFormatosForm::showEvent(QShowEvent* event) {
  TEForm::showEvent(event);
  // Checked at each showing, so a change of _ReadOnly takes effect the next time. The accept
  // button sits outside the panel and can still close a read-only window.
  PanelBack->setEnabled(!_ReadOnly);
}
