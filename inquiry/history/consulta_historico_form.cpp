#include "inquiry/history/consulta_historico_form.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/shell/window_factory.h"

namespace {
constexpr const char* kGroupCaptions[4] = {"Ventas", "Compras", "Inventario", "Status"};
constexpr const char* kRowCaptions[5] = {"Cliente", "Producto", "Vendedor", "Usuario", "Centro de Costo"};
}  // namespace

TKelvoConsultaHistoricoForm::TKelvoConsultaHistoricoForm(QWidget* parent) : TEForm(parent) {
  setObjectName("KelvoConsultaHistoricoForm");
  setWindowTitle("Consulta de Histórico");
  auto* layout = new QVBoxLayout(this);
  auto* groups = new QHBoxLayout;
  for (int g = 0; g < 4; ++g) {
    Grupos[g] = new QGroupBox(kGroupCaptions[g], this);
    new QVBoxLayout(Grupos[g]);
    auto* menu = new QMenu(Grupos[g]);
    menu->addAction("Marcar Todas", this, [this, g] { MarcarGrupo(g, true); });
    menu->addAction("Desmarcar Todas", this, [this, g] { MarcarGrupo(g, false); });
    Grupos[g]->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Grupos[g], &QWidget::customContextMenuRequested, menu,
            [this, g, menu](const QPoint& at) { menu->popup(Grupos[g]->mapToGlobal(at)); });
    groups->addWidget(Grupos[g]);
  }
  layout->addLayout(groups);
  auto* rows = new QFormLayout;
  for (int r = 0; r < 5; ++r) {
    Filas[r] = new QLineEdit(this);
    Filas[r]->setObjectName(QString("Fila%1").arg(r));
    rows->addRow(kRowCaptions[r], Filas[r]);
  }
  layout->addLayout(rows);
  B_Salir = new QPushButton("&Salir", this);
  connect(B_Salir, &QPushButton::clicked, this, &QDialog::reject);
  layout->addWidget(B_Salir, 0, Qt::AlignRight);
}

void TKelvoConsultaHistoricoForm::Preparar() {
  prepared_ = true;
  Choices = THistoryChoices(static_cast<uint8_t>(OrigenModulo));
  Choices.LoadValoresOperaciones();
  for (int g = 0; g < 4; ++g) {
    for (const auto& choice : Choices.Groups[g]) {
      auto* box = new QCheckBox(choice.Box.Caption, Grupos[g]);
      box->setChecked(choice.Box.Checked);
      box->setVisible(choice.Visible);
      const std::size_t index = Casillas[g].size();
      connect(box, &QCheckBox::toggled, this,
              [this, g, index](bool checked) { Choices.Groups[g][index].Box.Checked = checked; });
      Grupos[g]->layout()->addWidget(box);
      Casillas[g].push_back(box);
    }
    Grupos[g]->setVisible(Choices.GroupVisible(static_cast<THistoryKindGroup>(g)));
  }
  // The cost-centre row waits for the accounting check.
  for (int r = 0; r < 5; ++r) {
    const bool shown = Choices.RowVisible(static_cast<THistoryRow5>(r), false);
    Filas[r]->setVisible(shown);
    if (auto* form = qobject_cast<QFormLayout*>(layout()->itemAt(1)->layout()))
      if (auto* label = form->labelForField(Filas[r])) label->setVisible(shown);
  }
}

void TKelvoConsultaHistoricoForm::MarcarGrupo(int group, bool checked) {
  Choices.MarkGroup(static_cast<THistoryKindGroup>(group), checked);
  for (std::size_t b = 0; b < Casillas[group].size(); ++b)
    Casillas[group][b]->setChecked(Choices.Groups[group][b].Box.Checked);
}

void TKelvoConsultaHistoricoForm::showEvent(QShowEvent* event) {
  if (!prepared_) Preparar();
  TEForm::showEvent(event);
}

void RegisterHistoryWindows() {
  TWindowClass consulta;
  consulta.Subsystem = 16;
  consulta.Create = [](const TWindowRequest& request) -> QDialog* {
    auto* dialog = new TKelvoConsultaHistoricoForm(request.Owner);
    if (!request.Caption.isEmpty()) dialog->setWindowTitle(request.Caption);
    return dialog;
  };
  RegisterWindowClass("TKelvoConsultaHistoricoForm", consulta);
}
