/*
 * Lets the user edit the long text of a line in a memo, or import it from the products table. The
 * import looks up SourceCode, reads the blob as bytes, cuts it into lines and converts each to
 * UTF-8 before it reaches the memo. The caller sets SourceCode before an import and reads the
 * result through Lineas. Each show event runs FormShow, which places the buttons, sets the import
 * button's state and picks the focus.
 */
#include "documents/framework/memo_detalle_form.h"

#include <QAction>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "core/data/table_state_guard.h"
#include "core/text_codec.h"
#include "core/widgets/memo_kelvo.h"
#include "engine/dataset/nuxtor_blob_stream.h"
#include "engine/dataset/nuxtor_table.h"

std::vector<std::string> DetalleLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string piece;
  // Ends the current piece. A CR LF pair calls this twice, and the empty piece between the two is
  // dropped, so "A\r\n  \nB" gives just "A" and "B".
  auto keep = [&] {
    if (piece.find_first_not_of(" \t") != std::string::npos) lines.push_back(piece);
    piece.clear();
  };
  for (char c : text) {
    if (c == '\r' || c == '\n') {
      keep();
    } else {
      piece += c;
    }
  }
  // The last piece may have no line end after it and would be lost without this call.
  keep();
  return lines;
}

TKelvoMemoDetalle::TKelvoMemoDetalle(nuxtor::TNUXTORTable& products, QWidget* parent)
    : TEForm(parent), products_(products) {
  setObjectName("KelvoMemoDetalle");
  setWindowTitle("Descripción del item");
  auto* layout = new QVBoxLayout(this);
  MemoKelvo1 = new TMemoKelvo(this);
  MemoKelvo1->setObjectName("MemoKelvo1");
  MemoKelvo1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  layout->addWidget(MemoKelvo1);
  // The panel has no layout of its own: FormShow sizes and places its buttons by hand.
  Panel1 = new QWidget(this);
  Panel1->setObjectName("Panel1");
  Panel1->setMinimumHeight(36);
  layout->addWidget(Panel1);
  B_Aceptar001 = new QPushButton("&Aceptar", Panel1);
  B_Aceptar001->setObjectName("B_Aceptar001");
  B_Detalle030 = new QPushButton("&Importar Descripción", Panel1);
  B_Detalle030->setObjectName("B_Detalle030");
  B_Detalle030->hide();
  connect(B_Aceptar001, &QPushButton::clicked, this, [this] { done(mrOk); });
  connect(B_Detalle030, &QPushButton::clicked, this, [this] { B_Detalle030Click(); });
  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName("PopupMenu1");
  MenuAutomatico = PopupMenu1->addAction("Activar automáticamente");
  MenuAutomatico->setObjectName("MenuAutomatico");
  MenuMantener = PopupMenu1->addAction("Mantener descripción");
  MenuMantener->setObjectName("MenuMantener");
  // Each item toggles its own check mark when clicked.
  for (QAction* item : {MenuAutomatico, MenuMantener}) item->setCheckable(true);
  resize(420, 260);
}

// Call it once per dialog: each call adds another connection for the same menu request.
void TKelvoMemoDetalle::ActivarCheckBoxes() {
  MemoKelvo1->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(MemoKelvo1, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { PopupMenu1->popup(MemoKelvo1->mapToGlobal(at)); });
}

void TKelvoMemoDetalle::LoadDetalleMemo(nuxtor::TField& field) {
  MemoKelvo1->clear();
  // The buffer starts at the full limit and is then cut to the bytes read. The max with 0 keeps a
  // negative count from turning into a huge size in the cast.
  std::string bytes(kMaxDetalleBytes, '\0');
  nuxtor::TNUXTORBlobStream stream(&field, nuxtor::bmRead);
  bytes.resize(static_cast<std::size_t>(std::max<int64_t>(0, stream.Read(bytes.data(), kMaxDetalleBytes))));
  QStringList lines;
  for (const std::string& line : DetalleLines(bytes)) lines << QString::fromStdString(Win1252ToUtf8(line));
  MemoKelvo1->setPlainText(lines.join('\n'));
}

std::vector<std::string> TKelvoMemoDetalle::Lineas() const {
  std::vector<std::string> lines;
  const QString text = MemoKelvo1->toPlainText();
  // Splitting an empty text would give one empty line, so it returns none. Blank lines inside a
  // text are kept here, unlike in DetalleLines.
  if (text.isEmpty()) return lines;
  for (const QString& line : text.split('\n')) lines.push_back(line.toStdString());
  return lines;
}

void TKelvoMemoDetalle::B_Detalle030Click() {
  // One import per showing: FormShow enables the button again if the memo is empty by then.
  B_Detalle030->setEnabled(false);
  // The caller's product table keeps its row: the search goes back to it.
  const nuxtor::TBookmark place = products_.Active() && !products_.IsEmpty() ? products_.GetBookmark() : nuxtor::TBookmark();
  {
    // The inner braces end the guard before the bookmark is used, so going back to the row is the
    // last thing done to the table.
    TTableStateGuard guard(products_);
    if (products_.IndexName() != "") products_.SetIndexName("");
    // If the code is not found, the memo keeps what it held.
    if (products_.FindKey({nuxtor::Variant(SourceCode)}))
      LoadDetalleMemo(*products_.FieldByName("FI_DESCRIPCIONDETALLADA"));
  }
  if (products_.BookmarkValid(place)) products_.GotoBookmark(place);
}

void TKelvoMemoDetalle::FormShow() {
  const int panel_width = Panel1->width();
  const int top = (Panel1->height() - B_Aceptar001->sizeHint().height()) / 2;
  // isVisibleTo asks whether the button would show with the dialog, so the answer does not depend
  // on the dialog being on screen yet.
  if (B_Detalle030->isVisibleTo(this)) {
    B_Aceptar001->resize(130, B_Aceptar001->sizeHint().height());
    B_Detalle030->resize(130, B_Detalle030->sizeHint().height());
    // Centres the pair: a panel 400 wide puts the first button at (400 - 270) / 2 = 65 and the
    // second at 65 + 130 + 5 = 200.
    B_Aceptar001->move((panel_width - 130 - 130 - 10) / 2, top);
    B_Detalle030->move(B_Aceptar001->x() + 130 + 5, top);
    // Import replaces the whole memo, so it is offered only while there is no text to lose.
    B_Detalle030->setEnabled(MemoKelvo1->toPlainText().isEmpty());
  } else {
    B_Aceptar001->resize(75, B_Aceptar001->sizeHint().height());
    B_Aceptar001->move((panel_width - 75) / 2, top);
  }
  if (!MemoKelvo1->toPlainText().isEmpty()) {
    B_Aceptar001->setFocus();
  } else {
    MemoKelvo1->setFocus();
    MemoKelvo1->moveCursor(QTextCursor::Start);
  }
}

void TKelvoMemoDetalle::showEvent(QShowEvent* event) {
  TEForm::showEvent(event);
  FormShow();
}
