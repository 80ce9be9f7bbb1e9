/*
 * Walks the layout's bands and turns them into pages of drawing items. Run starts the body bands;
 * PrintOne places one through PlaceBand and then recurses into the bands that hang from it, while
 * RunSubDetail repeats a band as long as its data handler asks. PlaceBand fires the handlers,
 * measures, breaks the page if needed and lets Emit append the items. They share y_, the next free
 * height, and page_fresh_, which keeps page breaks from chaining. Headers and footers are placed
 * with `header` set, which turns off fitting and page breaks.
 */
#include "printing/report/report_runner.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QLineF>

namespace {

bool HasText(ComponentClass type) {
  return type == ComponentClass::Label || type == ComponentClass::Memo || type == ComponentClass::SysData;
}

}  // namespace

ReportRunner::ReportRunner(LayoutDocument document, const TextMeasurer& measurer)
    : document_(std::move(document)), measurer_(measurer) {}

// Works on a box and leaves the component as it is, so growth in one repetition does not carry
// over into the next.
ReportRunner::ComponentBox ReportRunner::Measure(const LayoutComponent& c) const {
  const TextMeasurer& measurer = measurer_;
  ComponentBox box{{}, c.Left, c.Top, c.Width, c.Height, 0, false};
  if (!HasText(c.Class)) return box;
  const QString text = c.Class == ComponentClass::Memo ? c.Lines.join(u'\n') : c.Caption;
  box.line_height = measurer.LineHeight(c.Font);
  if (c.Class == ComponentClass::SysData) {
    // Resolved once the pass ends; the prefix alone stands in until then.
    box.lines = QStringList{text};
    return box;
  }
  // AutoSize turns wrapping off, so the widths measured below are those of unwrapped lines.
  box.lines = WrapText(measurer, c.Font, text, c.Width, c.WordWrap && !c.AutoSize);
  if (c.AutoSize && c.Class == ComponentClass::Label) {
    double widest = 0;
    for (const QString& line : box.lines) widest = std::max(widest, measurer.TextWidth(c.Font, line));
    // The edge or centre named by the alignment stays put while the width shrinks or grows. With
    // Left 100, Width 200 and text 50 wide, Right gives left 250 and Center gives 175.
    if (c.Alignment == TextAlignment::Right) box.left = c.Left + c.Width - widest;
    if (c.Alignment == TextAlignment::Center) box.left = c.Left + (c.Width - widest) / 2;
    box.width = widest;
    box.height = std::max(c.Height, box.line_height * box.lines.size());
  }
  if (c.AutoStretch) {
    box.stretches = true;
    // The designed height is the minimum: in a memo 20 high with lines of 16, one line gives 20
    // and three give 48.
    box.height = std::max(c.Height, box.line_height * box.lines.size());
  }
  return box;
}

// Handlers are keyed by band position, so reordering Bands afterwards ties them to other bands.
// Setting one again for the same band replaces it.
void ReportRunner::SetNeedData(int band, NeedDataEvent handler) { need_data_[band] = std::move(handler); }
void ReportRunner::SetBandBeforePrint(int band, BandBeforePrintEvent handler) {
  before_print_[band] = std::move(handler);
}
void ReportRunner::SetBandAfterPrint(int band, BandAfterPrintEvent handler) {
  after_print_[band] = std::move(handler);
}

// Clears the state of the previous pass first, so one runner can run several passes; handlers and
// the layout, with whatever handlers wrote into it, are kept.
PreparedPages ReportRunner::Run(Mode mode) {
  mode_ = mode;
  pages_ = PreparedPages{};
  sys_data_.clear();
  cancelled_ = false;
  new_page_requested_ = false;
  content_placed_ = false;
  last_progress_ = std::chrono::steady_clock::now();
  if (BeforePrint) BeforePrint(*this);
  try {
    const auto& bands = document_.Bands;
    for (std::size_t i = 0; i < bands.size(); ++i)
      if (bands[i].Type == BandType::Detail) PrintOne(static_cast<int>(i), false);
    for (std::size_t i = 0; i < bands.size(); ++i)
      if (bands[i].Type == BandType::SubDetail && bands[i].Master.isEmpty()) RunSubDetail(static_cast<int>(i));
    for (std::size_t i = 0; i < bands.size(); ++i)
      if (bands[i].Type == BandType::Summary && bands[i].Master.isEmpty()) PrintOne(static_cast<int>(i), false);
    // A title alone still makes its page.
    for (const LayoutBand& band : bands)
      if (band.Type == BandType::Title) EnsurePage();
    if (!pages_.Pages.empty()) FinishPage(true);
  } catch (const CancelPass&) {
    // The jump here passes over FinishPage(true), so a page left partly filled gets no footers.
    // EReportError is not caught and leaves Run without AfterPrint.
    pages_.Cancelled = true;
  }
  // A page is opened before a band's BeforePrint can refuse to print, so a pass may end with
  // nothing but headers and footers on its pages; those pages are dropped.
  if (!content_placed_) pages_.Pages.clear();
  ResolveSysData();
  if (AfterPrint) AfterPrint(*this);
  return std::move(pages_);
}

void ReportRunner::ResolveSysData() {
  // The clock (and its time-zone lookup) only for pages that show it.
  QDateTime now = now_;
  // Keeps the first reading, so all dates and times of the report show the same instant, even
  // around midnight.
  const auto clock = [&now]() -> const QDateTime& {
    if (!now.isValid()) now = QDateTime::currentDateTime();
    return now;
  };
  pages_.PageNumbers.clear();
  for (const SysDataItem& entry : sys_data_) {
    // Entries remain when Run has just dropped the pages, so the index is checked before use.
    if (entry.page >= pages_.Pages.size()) continue;
    switch (entry.kind) {
      case SysDataKind::Date:
        pages_.Pages[entry.page].Items[entry.item].Text =
            entry.prefix + clock().date().toString(QStringLiteral("dd/MM/yyyy"));
        break;
      case SysDataKind::Time:
        pages_.Pages[entry.page].Items[entry.item].Text =
            entry.prefix + clock().time().toString(QStringLiteral("HH:mm:ss"));
        break;
      default:
        // Kept as entries and not only as text, because pages joined later have to be numbered
        // again.
        pages_.PageNumbers.push_back(PageNumberItem{entry.page, entry.item, entry.kind, entry.prefix});
    }
  }
  pages_.NumberPages();
}

bool ReportRunner::IsHeaderType(BandType type) {
  return type == BandType::PageHeader || type == BandType::Title || type == BandType::ColumnHeader ||
         type == BandType::Overlay || type == BandType::PageFooter;
}

double ReportRunner::BodyBottom() const { return document_.Page.SheetHeight() - document_.Page.BottomMargin; }

double ReportRunner::FooterReserve() const {
  double reserve = 0;
  for (const LayoutBand& band : document_.Bands)
    if (band.Type == BandType::PageFooter) reserve += band.Height;
  return reserve;
}

void ReportRunner::EnsurePage() {
  if (pages_.Pages.empty()) StartPage();
}

void ReportRunner::StartPage() {
  // Tested before the page is added: with a cap of 2, the third page raises.
  if (static_cast<int>(pages_.Pages.size()) >= page_cap_)
    throw EReportError("El reporte superó el máximo de " + std::to_string(page_cap_) + " páginas");
  const LayoutPage& page = document_.Page;
  pages_.Pages.push_back(PreparedPage{page.SheetWidth(), page.SheetHeight(), page.Landscape, page.Paper, {}});
  y_ = page.TopMargin;
  page_fresh_ = true;
  if (OnStartPage) OnStartPage(*this);
  // OnStartPage may have cancelled. The new page has no bands yet, so it is removed and does not
  // count in the result.
  if (cancelled_) {
    pages_.Pages.pop_back();
    throw CancelPass{};
  }
  const auto& bands = document_.Bands;
  const int count = static_cast<int>(bands.size());
  for (int i = 0; i < count; ++i) {
    if (bands[i].Type != BandType::Overlay) continue;
    // Overlays are placed first and so lie beneath the page's other items, which are drawn in
    // order. Each starts at the top margin and gives its height back. Calling PlaceBand directly
    // means their Child bands are not printed.
    const double saved = y_;
    PlaceBand(i, true);
    y_ = saved;
  }
  const bool first = pages_.Pages.size() == 1;
  for (int i = 0; i < count; ++i)
    if (bands[i].Type == BandType::PageHeader && (!first || document_.FirstPageHeader)) PrintOne(i, true);
  for (int i = 0; i < count; ++i)
    if (bands[i].Type == BandType::Title && first) PrintOne(i, true);
  for (int i = 0; i < count; ++i)
    if (bands[i].Type == BandType::ColumnHeader) PrintOne(i, true);
}

void ReportRunner::FinishPage(bool last) {
  if (last && !document_.LastPageFooter) return;
  // Footers stack downwards from here: with the body bottom at 1000 and footers of 30 and 20, they
  // start at 950 and 980.
  y_ = BodyBottom() - FooterReserve();
  const int count = static_cast<int>(document_.Bands.size());
  for (int i = 0; i < count; ++i)
    if (document_.Bands[i].Type == BandType::PageFooter) PrintOne(i, true);
}

void ReportRunner::NextPage() {
  // Must come before StartPage, because Emit always writes to the last page in the list.
  FinishPage(false);
  StartPage();
}

void ReportRunner::CheckCancel() {
  if (cancelled_) throw CancelPass{};
  if (!OnProgress) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - last_progress_ < std::chrono::milliseconds(50)) return;
  last_progress_ = now;
  OnProgress(PageNumber());
  // Tested a second time because the progress handler is where the caller may pump events, and one
  // of them may call Cancel().
  if (cancelled_) throw CancelPass{};
}

// `header` is handed down to the children, so the child of a page header is placed without a page
// break too; a break there would open a page while one is still being opened. Sub-details run for
// body bands only.
void ReportRunner::PrintOne(int index, bool header) {
  if (!header) CheckCancel();
  const bool printed = PlaceBand(index, header);
  const int count = static_cast<int>(document_.Bands.size());
  const QString name = document_.Bands[index].Name;
  // An empty Master means the report: a band without a name is nobody's
  // master (taken as one, a sub-detail without a name would repeat itself).
  if (name.isEmpty()) return;
  if (printed)
    for (int i = 0; i < count; ++i)
      if (document_.Bands[i].Type == BandType::Child && document_.Bands[i].Master == name) PrintOne(i, header);
  if (header) return;
  for (int i = 0; i < count; ++i)
    if (document_.Bands[i].Type == BandType::SubDetail && document_.Bands[i].Master == name) RunSubDetail(i);
}

void ReportRunner::PrintGroupBands(int master, BandType type) {
  const QString name = document_.Bands[master].Name;
  if (name.isEmpty()) return;
  const int count = static_cast<int>(document_.Bands.size());
  for (int i = 0; i < count; ++i)
    if (document_.Bands[i].Type == type && document_.Bands[i].Master == name) PrintOne(i, false);
}

void ReportRunner::RunSubDetail(int index) {
  const auto need_data = need_data_.find(index);
  int repetitions = 0;
  for (;;) {
    CheckCancel();
    // Starts true for the first round only. Without a handler the band therefore prints once, and
    // a handler that leaves `more` untouched gets the same.
    bool more = repetitions == 0;
    if (need_data != need_data_.end()) need_data->second(more);
    if (!more) break;
    // Reached only when another repetition is wanted: a cap of 3 allows three and raises on the
    // fourth.
    if (repetitions == repetition_cap_)
      throw EReportError(("La banda " + document_.Bands[index].Name).toStdString() + " superó el máximo de " +
                         std::to_string(repetition_cap_) + " repeticiones");
    // Printed only after the first yes, so a sub-detail without data shows neither group header
    // nor group footer.
    if (repetitions++ == 0) PrintGroupBands(index, BandType::GroupHeader);
    PrintOne(index, false);
  }
  if (repetitions > 0) PrintGroupBands(index, BandType::GroupFooter);
}

bool ReportRunner::PlaceBand(int index, bool header) {
  // A reference into the runner's layout, so what BeforePrint changes is measured and drawn below.
  // Handlers must not add or remove bands during a pass, as that could leave it dangling.
  LayoutBand& band = document_.Bands[index];
  if (!header) EnsurePage();
  // Cleared before the handler runs, so only a NewPage() call made from this band's own
  // BeforePrint moves it.
  new_page_requested_ = false;
  bool print = true;
  if (const auto handler = before_print_.find(index); handler != before_print_.end()) handler->second(band, print);
  const auto after = [&](bool printed) {
    if (const auto handler = after_print_.find(index); handler != after_print_.end()) handler->second(band, printed);
  };
  if (!print) {
    after(false);
    return false;
  }
  // Breaks before measuring, so the components are measured after the new page's handlers have
  // run.
  if (!header && (band.ForceNewPage || new_page_requested_) && !page_fresh_) NextPage();
  new_page_requested_ = false;

  std::vector<ComponentBox> boxes;
  boxes.reserve(band.Components.size());
  double height = band.Height;
  bool stretches = false;
  for (const LayoutComponent& component : band.Components) {
    boxes.push_back(Measure(component));
    if (boxes.back().stretches && component.Visible) {
      stretches = true;
      // Only visible stretching components can push the band's height up: a band of 20 with a memo
      // at top 4 and height 48 becomes 52. A label that AutoSize alone made taller does not count.
      height = std::max(height, boxes.back().top + boxes.back().height);
    }
  }

  if (header) {
    Emit(index, boxes, y_, nullptr, {});
    y_ += height;
  } else {
    // A band that does not fit moves to a new page whole, even if it stretches. Splitting or
    // clipping follows only when a fresh page is still too small. Header bands also fire handlers
    // during this break, after measuring, so the number of components must not change there.
    if (height > Available() && !page_fresh_) NextPage();
    if (height <= Available()) {
      Emit(index, boxes, y_, nullptr, {});
      y_ += height;
    } else if (stretches) {
      PlaceContinuing(index, boxes);
    } else {
      // Taller than a page body: clipped, alone, never tried again.
      const LayoutPage& page = document_.Page;
      const QRectF clip(page.LeftMargin, y_, page.SheetWidth() - page.LeftMargin - page.RightMargin, Available());
      Emit(index, boxes, y_, nullptr, clip);
      // Leaves no space on the page, so the next body band with any height starts a new one.
      y_ = BodyBottom() - FooterReserve();
    }
    page_fresh_ = false;
  }
  if (band.Type != BandType::PageHeader && band.Type != BandType::ColumnHeader && band.Type != BandType::Overlay &&
      band.Type != BandType::PageFooter)
    content_placed_ = true;
  // Fires once for each placement, after the last part of a band that ran over several pages.
  after(true);
  return true;
}

double ReportRunner::Available() const { return BodyBottom() - FooterReserve() - y_; }

// Each round gives every stretching component as many lines as fit, emits that part and opens the
// next page until no lines remain. The boxes are not measured again, so the line breaks stay the
// same throughout.
void ReportRunner::PlaceContinuing(int index, const std::vector<ComponentBox>& boxes) {
  // Lines of each stretching component already placed; the first part
  // carries the fixed components too, later parts only the remaining lines
  // from the top of the page body.
  std::vector<int> done(boxes.size(), 0);
  for (bool first = true;; first = false) {
    const double available = Available();
    std::vector<std::pair<int, int>> ranges(boxes.size(), {0, 0});
    double used = 0;
    bool remaining = false;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      const ComponentBox& box = boxes[i];
      if (!box.stretches) continue;
      const int left = static_cast<int>(box.lines.size()) - done[i];
      const double top = first ? box.top : 0;
      // Rounds down to whole lines: with 100 available, top 10 and lines of 16, 90 / 16 gives 5.
      // The small addition keeps an exact fit that computes as 2.9999999999 from losing its third
      // line.
      int fit = box.line_height > 0 ? static_cast<int>(std::floor((available - top) / box.line_height + 1e-9)) : left;
      // A fresh page always takes at least one line, so the loop ends.
      fit = std::clamp(fit, page_fresh_ ? 1 : 0, std::max(left, 0));
      ranges[i] = {done[i], fit};
      done[i] += fit;
      used = std::max(used, top + fit * box.line_height);
      if (done[i] < static_cast<int>(box.lines.size())) remaining = true;
    }
    Emit(index, boxes, y_, &ranges, {}, !first);
    if (!remaining) {
      // The designed height is the minimum only when everything ended in the first part; on later
      // pages the band takes just the height of its remaining lines.
      y_ += std::max(used, first ? document_.Bands[index].Height : 0.0);
      return;
    }
    page_fresh_ = false;
    NextPage();
  }
}

// Pairs boxes[i] with Components[i], so both must have the same length and order. Within a
// component the items go background, content, frame, and as the painter follows list order, the
// frame lies on top.
void ReportRunner::Emit(int index, const std::vector<ComponentBox>& boxes, double band_top,
                        const std::vector<std::pair<int, int>>* ranges, const QRectF& clip, bool continuation) {
  const LayoutBand& band = document_.Bands[index];
  PreparedPage& page = pages_.Pages.back();
  const double x0 = document_.Page.LeftMargin;
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    const LayoutComponent& c = band.Components[i];
    const ComponentBox& box = boxes[i];
    if (!c.Visible) continue;
    if (continuation && !box.stretches) continue;
    int first_line = 0;
    int line_count = static_cast<int>(box.lines.size());
    double top = band_top + box.top;
    double height = box.height;
    // A split component is cut to its share of lines, and its height follows: 5 lines of 16 give
    // 80, so background and frame enclose only this part.
    if (ranges != nullptr && box.stretches) {
      first_line = (*ranges)[i].first;
      line_count = (*ranges)[i].second;
      if (continuation) top = band_top;
      height = line_count * box.line_height;
    }
    const QRectF rect(x0 + box.left, top, box.width, height);
    PageItem base;
    base.Band = band.Name;
    base.Component = c.Name;
    base.Clip = clip;
    const auto add = [&](PageItem item) { page.Items.push_back(std::move(item)); };

    if (HasText(c.Class) && !c.Transparent) {
      PageItem fill = base;
      fill.ItemKind = PageItem::Kind::Rectangle;
      fill.Rect = rect;
      fill.FillColor = c.Color;
      add(fill);
    }
    switch (c.Class) {
      case ComponentClass::Label:
      case ComponentClass::Memo:
      case ComponentClass::SysData:
        for (int line = 0; line < line_count; ++line) {
          PageItem text = base;
          text.ItemKind = PageItem::Kind::Text;
          text.Rect = QRectF(rect.left(), top + line * box.line_height, rect.width(), box.line_height);
          text.Text = box.lines.value(first_line + line);
          text.Font = c.Font;
          text.Alignment = c.Alignment;
          // Page.Items.size() is the index the text is about to get, so the entry has to be
          // recorded before add() is called.
          if (c.Class == ComponentClass::SysData)
            sys_data_.push_back(SysDataItem{pages_.Pages.size() - 1, page.Items.size(), c.Data, c.Caption});
          add(text);
        }
        break;
      case ComponentClass::Image: {
        PageItem image = base;
        image.ItemKind = PageItem::Kind::Image;
        image.Rect = rect;
        image.Picture = c.PictureImage;
        image.Stretch = c.Stretch;
        add(image);
        break;
      }
      case ComponentClass::Shape: {
        PageItem shape = base;
        shape.PenColor = c.PenColor;
        shape.PenWidth = c.PenWidth;
        switch (c.Shape) {
          case ShapeKind::Rectangle:
          case ShapeKind::Ellipse:
            shape.ItemKind = c.Shape == ShapeKind::Rectangle ? PageItem::Kind::Rectangle : PageItem::Kind::Ellipse;
            shape.Rect = rect;
            if (!c.Transparent) shape.FillColor = c.Color;
            break;
          case ShapeKind::HorizontalLine:
            shape.ItemKind = PageItem::Kind::Line;
            // The line runs through the middle of the box: with top 100 and height 10 it lies at
            // 105. The vertical one does the same across the width.
            shape.Rect = QRectF(rect.left(), rect.center().y(), rect.width(), 0);
            break;
          case ShapeKind::VerticalLine:
            shape.ItemKind = PageItem::Kind::Line;
            shape.Rect = QRectF(rect.center().x(), rect.top(), 0, rect.height());
            break;
        }
        add(shape);
        break;
      }
    }
    // Frame letters may be combined, and each one present adds a line of its own. On a split
    // component every part gets its full set of sides.
    const auto side = [&](QChar letter, const QLineF& line) {
      if (!c.Frame.contains(letter)) return;
      PageItem edge = base;
      edge.ItemKind = PageItem::Kind::Line;
      edge.Rect = QRectF(line.p1(), line.p2());
      edge.PenColor = c.PenColor;
      edge.PenWidth = c.FrameWidth;
      add(edge);
    };
    side(u'L', QLineF(rect.topLeft(), rect.bottomLeft()));
    side(u'T', QLineF(rect.topLeft(), rect.topRight()));
    side(u'R', QLineF(rect.topRight(), rect.bottomRight()));
    side(u'B', QLineF(rect.bottomLeft(), rect.bottomRight()));
  }
}
