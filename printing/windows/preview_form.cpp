/*
 * Shows a prepared report one page at a time and turns header clicks, keys and mouse buttons into
 * zoom, paging and printing. Zoom and paging change state_, and Refresh then rewrites the two live
 * header texts and draws the page again. The state is activated at the first show, when the header
 * is also fitted to the screen's width. Closing stores the zoom for the next preview.
 * InstallAsPreviewSeam registers the function that creates these windows, which then free
 * themselves.
 */
#include "printing/windows/preview_form.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPrinter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include "core/settings.h"
#include "core/system_messages.h"
#include "core/under_construction.h"
#include "core/widgets/eform.h"
#include "core/widgets/tool_windows.h"
#include "printing/report/page_painter.h"
#include "printing/report/preview_seam.h"

namespace {

constexpr int kToolsSubsystem = 16;

// A tool needs both its callback and the global EForm to act on; with either absent the
// under-construction notice appears instead.
void OpenTool(const std::function<void(TEForm&)>& tool) {
  if (tool && EForm != nullptr) {
    tool(*EForm);
  } else {
    OpcionEnConstruccion(kToolsSubsystem);
  }
}

}  // namespace

QPointer<TPreview_Form> TPreview_Form::Preview_Form;

TPreview_Form::TPreview_Form(PreparedPages pages, std::function<void()> print_again, QWidget* parent)
    : QDialog(parent), pages_(std::move(pages)), print_again_(std::move(print_again)) {
  setObjectName(QStringLiteral("Preview_Form"));
  setWindowFlags(Qt::Window);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  sections_ = new QStandardItemModel(0, 10, this);
  HeaderControl1 = new QHeaderView(Qt::Horizontal, this);
  HeaderControl1->setObjectName(QStringLiteral("HeaderControl1"));
  HeaderControl1->setModel(sections_);
  HeaderControl1->setSectionsClickable(true);
  HeaderControl1->setSectionResizeMode(QHeaderView::Interactive);
  HeaderControl1->setStretchLastSection(false);
  HeaderControl1->setMinimumSectionSize(1);
  HeaderControl1->setFixedHeight(HeaderControl1->fontMetrics().height() + 10);
  connect(HeaderControl1, &QHeaderView::sectionClicked, this, &TPreview_Form::SectionClicked);
  layout->addWidget(HeaderControl1);
  QRPreview1 = new QScrollArea(this);
  QRPreview1->setObjectName(QStringLiteral("QRPreview1"));
  QRPreview1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  QRPreview1->setBackgroundRole(QPalette::Dark);
  page_view_ = new QLabel;
  page_view_->setObjectName(QStringLiteral("PageView"));
  QRPreview1->setWidget(page_view_);
  // The keys are the preview's (pages, Alt+arrows): a focused scroll area
  // would take Page Up/Down and the arrows for its own scrolling.
  QRPreview1->setFocusPolicy(Qt::NoFocus);
  // Clicks on the page land on the viewport, not on this window, so they are caught there and
  // passed to mousePressEvent.
  QRPreview1->viewport()->installEventFilter(this);
  layout->addWidget(QRPreview1, 1);
  resize(800, 600);
  setWindowState(Qt::WindowMaximized);
}

TPreview_Form::~TPreview_Form() = default;

void TPreview_Form::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Qt can send further show events, for example when a minimised window is restored; activating
  // again would jump back to page 1 and could drop the current zoom.
  if (activated_) return;
  activated_ = true;
  state_.Activate(pages_.PageCount());
  const QScreen* screen = this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen();
  const int width = screen != nullptr ? screen->geometry().width() : 800;
  const auto sections = TPreviewState::StretchedSections(width);
  for (int i = 0; i < static_cast<int>(sections.size()); ++i) {
    sections_->setHorizontalHeaderItem(i, new QStandardItem(sections[i].Text));
    HeaderControl1->resizeSection(i, sections[i].Width);
  }
  Refresh();
}

void TPreview_Form::Refresh() {
  // Header items do not exist until the first show fills them, hence the null tests. Sections 1
  // and 4 carry the live zoom and page texts.
  if (QStandardItem* zoom = sections_->horizontalHeaderItem(1)) zoom->setText(state_.ZoomText());
  if (QStandardItem* page = sections_->horizontalHeaderItem(4)) page->setText(state_.PageText());
  RenderPage();
}

void TPreview_Form::RenderPage() {
  // An empty report has PageCount 0 and Page 1, so this test also keeps the index below from
  // reaching into an empty list.
  if (state_.Page < 1 || state_.Page > pages_.PageCount()) {
    page_view_->clear();
    return;
  }
  // Zoom 150 gives 144 dpi. The label then takes the image's size so that the scroll bars match
  // the page.
  const QImage image = PagePainter::RenderImage(pages_.Pages[state_.Page - 1], 96.0 * state_.Zoom / 100.0);
  page_view_->setPixmap(QPixmap::fromImage(image));
  page_view_->resize(image.size());
}

void TPreview_Form::SectionClicked(int section) {
  // The numbers follow the order of TPreviewState::Sections; section 4 shows the page number and
  // does nothing.
  switch (section) {
    case 0: Print(); break;
    case 1: ZoomToFit(); break;
    case 2: ZoomIn(); break;
    case 3: ZoomOut(); break;
    case 5: NextPage(); break;
    case 6: PreviousPage(); break;
    case 7: FirstPage(); break;
    case 8: LastPage(); break;
    case 9: close(); break;
    default: break;
  }
}

void TPreview_Form::Print() {
  if (!Settings().AllowPrinter) {
    UsersMessage(95);
    return;
  }
  if (Settings().AllowSelectPrinter) {
    QPrinter printer(QPrinter::HighResolution);
    if (!AskPrintDialog(printer, this)) return;
  }
  // The window takes no input while the callback runs, so a second click or key cannot start
  // another print.
  setEnabled(false);
  if (print_again_) print_again_();
  setEnabled(true);
  raise();
  activateWindow();
}

void TPreview_Form::ZoomToFit() {
  if (pages_.PageCount() == 0) return;
  const PreparedPage& page = pages_.Pages[state_.Page - 1];
  const QSize view = QRPreview1->viewport()->size();
  // The smaller ratio decides, so the whole page fits, and the cast drops any fraction. The result
  // may lie below 55, where ZoomOut cannot reach; from there ZoomIn still climbs by 5.
  const double fit = std::min(view.width() / page.Width, view.height() / page.Height) * 100;
  state_.Zoom = std::clamp(static_cast<int>(fit), 10, 205);
  Refresh();
}

void TPreview_Form::ZoomIn() {
  if (state_.ZoomIn()) Refresh();
}

void TPreview_Form::ZoomOut() {
  if (state_.ZoomOut()) Refresh();
}

void TPreview_Form::NextPage() {
  state_.NextPage();
  Refresh();
}

void TPreview_Form::PreviousPage() {
  state_.PreviousPage();
  Refresh();
}

void TPreview_Form::FirstPage() {
  state_.FirstPage();
  Refresh();
}

void TPreview_Form::LastPage() {
  state_.LastPage();
  Refresh();
}

void TPreview_Form::keyPressEvent(QKeyEvent* event) {
  QScrollBar* horizontal = QRPreview1->horizontalScrollBar();
  QScrollBar* vertical = QRPreview1->verticalScrollBar();
  // Some keys count only on the numeric keypad; on the main keyboard they are swallowed with no
  // effect. Ctrl is not tested, so P prints with or without it.
  const bool keypad = event->modifiers() & Qt::KeypadModifier;
  const bool alt = event->modifiers() & Qt::AltModifier;
  switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_S: close(); return;
    case Qt::Key_PageUp: PreviousPage(); return;
    case Qt::Key_PageDown: NextPage(); return;
    case Qt::Key_End: LastPage(); return;
    case Qt::Key_Home: FirstPage(); return;
    case Qt::Key_Left: horizontal->triggerAction(QAbstractSlider::SliderSingleStepSub); return;
    case Qt::Key_Right: horizontal->triggerAction(QAbstractSlider::SliderSingleStepAdd); return;
    case Qt::Key_Up:
      vertical->triggerAction(alt ? QAbstractSlider::SliderToMinimum : QAbstractSlider::SliderSingleStepSub);
      return;
    case Qt::Key_Down:
      vertical->triggerAction(alt ? QAbstractSlider::SliderToMaximum : QAbstractSlider::SliderSingleStepAdd);
      return;
    case Qt::Key_D: OpenTool(ToolWindows().Calendar); return;
    case Qt::Key_4:
      if (keypad) OpenTool(ToolWindows().Calendar);
      return;
    case Qt::Key_P: Print(); return;
    case Qt::Key_T:
    case Qt::Key_F5: OpenTool(ToolWindows().Calculator); return;
    case Qt::Key_Plus:
      if (keypad) ZoomIn();
      return;
    case Qt::Key_Minus:
      if (keypad) ZoomOut();
      return;
    default: QDialog::keyPressEvent(event);
  }
}

bool TPreview_Form::eventFilter(QObject* watched, QEvent* event) {
  if (watched == QRPreview1->viewport() && event->type() == QEvent::MouseButtonPress) {
    mousePressEvent(static_cast<QMouseEvent*>(event));
    // Returning true ends the delivery; otherwise the press could travel on up to this window and
    // zoom twice.
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void TPreview_Form::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) ZoomIn();
  if (event->button() == Qt::RightButton) ZoomOut();
}

void TPreview_Form::closeEvent(QCloseEvent* event) {
  state_.Close();
  // A modal preview, or an older one still open, must not clear the pointer to a newer modeless
  // one.
  if (Preview_Form == this) Preview_Form = nullptr;
  QDialog::closeEvent(event);
}

void TPreview_Form::InstallAsPreviewSeam() {
  SetPreviewSeam([](const PreparedPages& pages, const QString& title, bool modal, std::function<void()> again) {
    // A modeless preview opened from a modal window (a master screen) is
    // that window's: otherwise the modal window blocks its input.
    QWidget* owner = modal ? nullptr : QApplication::activeModalWidget();
    auto* form = new TPreview_Form(pages, std::move(again), owner);
    form->setWindowTitle(title);
    form->setAttribute(Qt::WA_DeleteOnClose);
    if (modal) {
      // exec() deletes the form on return because of WA_DeleteOnClose, so nothing may touch it
      // afterwards.
      form->exec();
      return;
    }
    // Only the latest modeless preview is remembered; an earlier one stays open and still frees
    // itself on close.
    Preview_Form = form;
    form->show();
  });
}
