// TqzNewPagosForm, "Formas de Pago": the newer payment window, a thin view
// over NewPaymentModel. Its pages live in a QStackedWidget (currency page,
// kind page, national and foreign advance pages); the kind buttons of each
// currency group are QPushButtons carrying Tag, HelpContext and Hint as
// properties; F2 to F12 are the window's function-key actions with the
// tags 0 to 10. Every command pulls the controls into the model, runs the
// model's operation and pushes the model back into the controls.
//
// The caller runs the calling order on Model() (InitPanelesPago,
// LoadFormasPago, BuildNodosInicio or RebuildLasFormasDePago), shows the
// window modally and reads the model when OkPagos is set.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "core/widgets/eform.h"
#include "documents/payments/new_payment_model.h"

class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QTreeWidget;
class TKelvoLookupCombo;
class TKelvoNumberEdit;

class TqzNewPagosForm : public TEForm {
  Q_OBJECT

 public:
  // `modules` must outlive the window.
  explicit TqzNewPagosForm(TKelvoDataModules& modules, QWidget* parent = nullptr);
  ~TqzNewPagosForm() override;

  NewPaymentModel& Model() { return *model_; }
  const NewPaymentModel& Model() const { return *model_; }
  bool OkPagos() const { return model_->OkPagos; }

  void FormCreate() override;
  // The one click handler of the window's buttons, by tag.
  void ClickBoton(int tag);
  // Copies the controls into the model / the model into the controls.
  void Pull();
  void Push();

  QStackedWidget* Paginas;
  QWidget *TabMonedas, *TabBolivares, *TabAdelantos, *TabAdelantosDolar;
  QPushButton *B_Bolivares, *B_Dolares, *B_Pesos;
  QLabel *LabelBolivares, *L_Dolares, *L_Pesos, *LabelTotalDocumentos, *LabelGrupo;
  std::array<QWidget*, 3> GruposPago{};
  TKelvoNumberEdit* EditMonto;
  TKelvoLookupCombo *EditBanco, *EditTarjetas;
  QLineEdit *EditDocumento, *EditDetalle;
  QWidget *LabelBanco, *LabelTarjetas, *LabelDocumento, *LabelDetalle;
  QPushButton *B_Incluir, *B_Eliminar, *B_Salir;
  QListWidget *ListaAdelantos, *ListaAdelantoDolar;
  std::array<QLabel*, 2> LabelSaldoAdelantos{}, LabelCanceladoAdelantos{}, LabelMarcado{};
  QFrame *PanelGrid, *PanelDown, *PanelUp;
  QTreeWidget* ListaPagos;
  QLabel *LabelCancelado, *LabelCambio, *LabelSaldo;
  QPushButton *B_Siguiente, *B_Detalle, *B_Delete010, *B_Cancelar;
  // The extra-data page is not built (no caller opens it): its seller and
  // classification look-ups, read by the totals windows, stay empty.
  TKelvoLookupCombo *Edit_VendedorGuardar, *Edit_Clasificacion;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QWidget* BuildMonedas();
  QWidget* BuildBolivares();
  QWidget* BuildAdelantos(int which);
  QFrame* BuildGrid();
  QFrame* BuildDown();
  // The kind buttons of every group, made again from the model.
  void BuildGrupos();
  void PushList();
  void PushAdelantos(int which);

  std::unique_ptr<NewPaymentModel> model_;
  std::array<std::vector<QPushButton*>, 3> group_buttons_;
  bool pushing_ = false;
  bool grupos_built_ = false;
};
