/*
 * Tests how the runner turns a layout into prepared pages: where bands go, when pages break, the
 * order of its callbacks, and what ends a pass early. A test builds a layout or takes the rows
 * fixture, hooks callbacks where it needs them, calls Run, and then checks the returned pages or a
 * trace. The measurer is a fake with fixed character and line sizes, so positions can be worked
 * out by hand and don't depend on installed fonts. On a Letter page the body is 960 units high,
 * 1056 less two margins of 48.
 */
#include "printing/report/report_runner.h"

#include <gtest/gtest.h>

#include <QStringList>

#include "tests/printing_report/fake_measurer.h"
#include "tests/printing_report/rows_report.h"

namespace {

LayoutComponent Label(const QString& name, const QString& caption, double left, double top, double width,
                      double height) {
  return FixtureLabel(name, caption, left, top, width, height);
}

int AddBand(LayoutDocument& doc, const QString& name, BandType type, double height, const QString& master = {}) {
  return doc.AddBand(LayoutBand{name, type, 0, height, false, master, {}});
}

// The fixture on the fake measurer.
struct FakeRowsReport {
  FakeRowsReport(int rows, bool options) : report(rows, options, measurer), runner(report.runner), rows_band(report.rows_band), row(report.row) {}
  // Has to stay declared before the report: members are built in this order, and the report is
  // given the measurer in its constructor.
  FakeMeasurer measurer;
  RowsReport report;
  // This and the two fields below refer to the members of the report above, so a change made
  // through either is seen by both.
  std::unique_ptr<ReportRunner>& runner;
  int& rows_band;
  int& row;
};

std::vector<int> RowsPerPage(const PreparedPages& pages) {
  std::vector<int> counts;
  for (int p = 0; p < pages.PageCount(); ++p) counts.push_back(pages.CountOf(p, "Filas"));
  return counts;
}

TEST(ReportRunnerTest, RowsFlowOverPagesWithTheOptionsOff) {
  FakeRowsReport report(120, false);
  const PreparedPages pages = report.runner->Run(ReportRunner::Mode::Print);
  ASSERT_EQ(pages.PageCount(), 3);
  // On page 1 the rows have the space from 108, under the title, to the footer at 968: 860 units,
  // or 43 rows of 20. Page 2 has a header but no title and holds 44, which leaves 120 - 87 = 33
  // for page 3.
  EXPECT_EQ(RowsPerPage(pages), (std::vector<int>{43, 44, 33}));
  const std::vector<int> headers{pages.CountOf(0, "Cabecera"), pages.CountOf(1, "Cabecera"),
                                 pages.CountOf(2, "Cabecera")};
  EXPECT_EQ(headers, (std::vector<int>{0, 1, 1}));
  EXPECT_EQ(pages.TextsOf(0, "Pie"), QStringList{"Página 1 de 3"});
  EXPECT_EQ(pages.TextsOf(1, "Pie"), QStringList{"Página 2 de 3"});
  // With the options off the first page has no column header and the last page no footer.
  EXPECT_TRUE(pages.TextsOf(2, "Pie").isEmpty());
  EXPECT_EQ(pages.TextsOf(0, "Titulo"), QStringList{"FACTURA"});
  EXPECT_TRUE(pages.TextsOf(1, "Titulo").isEmpty());
  EXPECT_TRUE(pages.TextsOf(1, "Resumen").isEmpty());
  EXPECT_EQ(pages.TextsOf(2, "Resumen"), QStringList{"TOTAL"});
  // Rows in order: the last of page 1 and the first of page 2.
  EXPECT_EQ(pages.TextsOf(0, "Filas").last(), "Fila 43");
  EXPECT_EQ(pages.TextsOf(1, "Filas").first(), "Fila 44");
  // Page 1: title at the top margin, rows below it, footer at the foot.
  const auto& items = pages.Pages[0].Items;
  EXPECT_EQ(items.front().Band, "Titulo");
  EXPECT_DOUBLE_EQ(items.front().Rect.top(), 48);
  EXPECT_DOUBLE_EQ(items[1].Rect.top(), 108);
  EXPECT_DOUBLE_EQ(items.back().Rect.top(), 1056 - 48 - 40);
}

TEST(ReportRunnerTest, RowsFlowOverPagesWithTheOptionsOn) {
  FakeRowsReport report(120, true);
  const PreparedPages pages = report.runner->Run(ReportRunner::Mode::Preview);
  ASSERT_EQ(pages.PageCount(), 3);
  // The header now printed on page 1 takes the room of two rows, 43 down to 41. Page 2 already had
  // its header and keeps 44, so page 3 gets 120 - 85 = 35.
  EXPECT_EQ(RowsPerPage(pages), (std::vector<int>{41, 44, 35}));
  for (int p = 0; p < 3; ++p) {
    EXPECT_EQ(pages.CountOf(p, "Cabecera"), 1) << p;
    EXPECT_EQ(pages.TextsOf(p, "Pie"), QStringList{QStringLiteral("Página %1 de 3").arg(p + 1)});
  }
  // A second pass of the same runner gives the same pages.
  EXPECT_EQ(report.runner->Run(ReportRunner::Mode::Print).ToJson(), pages.ToJson());
}

TEST(ReportRunnerTest, EventsOfLinesWithSerialsFollowTheGoldenTrace) {
  LayoutDocument doc = LetterLayout();
  const int detail = AddBand(doc, "Doc", BandType::Detail, 20);
  const int lines = AddBand(doc, "Lineas", BandType::SubDetail, 20);
  const int note = AddBand(doc, "Nota", BandType::Child, 10, "Lineas");
  const int serials = AddBand(doc, "Seriales", BandType::SubDetail, 10, "Lineas");
  const int head = AddBand(doc, "GrupoCab", BandType::GroupHeader, 10, "Lineas");
  const int foot = AddBand(doc, "GrupoPie", BandType::GroupFooter, 10, "Lineas");
  const int summary = AddBand(doc, "Resumen", BandType::Summary, 10);
  FakeMeasurer measurer;
  ReportRunner runner(doc, measurer);
  QStringList trace;
  // line counts the lines handed out so far; serial is how many serials the current line still has
  // to give. Fetching a line sets serial, so the nested band depends on the lines callback having
  // run first.
  int line = 0, serial = 0;
  const int serials_of[] = {2, 0};
  runner.BeforePrint = [&](ReportRunner&) { trace << "report BeforePrint"; };
  runner.OnStartPage = [&](ReportRunner& r) { trace << QStringLiteral("page %1").arg(r.PageNumber()); };
  runner.AfterPrint = [&](ReportRunner& r) { trace << QStringLiteral("report AfterPrint %1").arg(r.PageCount()); };
  runner.SetNeedData(lines, [&](bool& more) {
    more = line < 2;
    if (more) serial = serials_of[line++];
    trace << QStringLiteral("NeedData Lineas %1").arg(more);
  });
  runner.SetNeedData(serials, [&](bool& more) {
    more = serial > 0;
    if (more) --serial;
    trace << QStringLiteral("NeedData Seriales %1").arg(more);
  });
  for (int band : {detail, lines, note, serials, head, foot, summary}) {
    // The band index is captured by value because the callbacks run after this loop has ended,
    // when a reference to its variable would dangle.
    runner.SetBandBeforePrint(band, [&, band](LayoutBand& b, bool& print) {
      print = !(band == note && line == 2);  // the note of line 2 is left out
      trace << "before " + b.Name;
    });
    runner.SetBandAfterPrint(band, [&](LayoutBand& b, bool printed) {
      trace << QStringLiteral("after %1 %2").arg(b.Name).arg(printed);
    });
  }
  runner.Run(ReportRunner::Mode::Print);
  const QStringList golden{
      "report BeforePrint", "page 1", "before Doc", "after Doc 1",
      "NeedData Lineas 1", "before GrupoCab", "after GrupoCab 1",
      "before Lineas", "after Lineas 1", "before Nota", "after Nota 1",
      "NeedData Seriales 1", "before Seriales", "after Seriales 1",
      "NeedData Seriales 1", "before Seriales", "after Seriales 1", "NeedData Seriales 0",
      "NeedData Lineas 1", "before Lineas", "after Lineas 1", "before Nota", "after Nota 0",
      "NeedData Seriales 0", "NeedData Lineas 0", "before GrupoPie", "after GrupoPie 1",
      "before Resumen", "after Resumen 1", "report AfterPrint 1"};
  EXPECT_EQ(trace, golden);
}

// An empty Master means the report: bands without a name are nobody's
// master, so a layout of unnamed bands prints each of them once in its
// place instead of a sub-detail repeating under itself.
TEST(ReportRunnerTest, BandsWithoutANameAreNobodysMaster) {
  LayoutDocument doc = LetterLayout();
  const int detail = AddBand(doc, "", BandType::Detail, 20);
  AddBand(doc, "", BandType::SubDetail, 20);
  AddBand(doc, "", BandType::GroupHeader, 10);
  AddBand(doc, "", BandType::Child, 10);
  FakeMeasurer measurer;
  ReportRunner runner(doc, measurer);
  // Should a band become its own master again, the pass would stop with an error at five pages
  // instead of running on.
  runner.SetPageCap(5);
  int rows = 0;
  runner.SetNeedData(detail, [&](bool& more) { more = rows++ < 2; });
  QStringList trace;
  for (int band = 0; band < static_cast<int>(doc.Bands.size()); ++band)
    runner.SetBandAfterPrint(band, [&trace](LayoutBand& b, bool) { trace << BandTypeName(b.Type); });
  runner.Run(ReportRunner::Mode::Print);
  // The group header and the child have no master to follow and don't print. The detail prints
  // once, although its NeedData would say yes twice.
  EXPECT_EQ(trace, (QStringList{"Detail", "SubDetail"}));
}

// A word wider than its box is cut between characters; cutting it measures
// only the pieces being fitted, so a long word in a narrow memo of a layout
// costs work in proportion to its length (it measured what was left of the
// word at every cut: 2000 characters cut one by one measured two million).
TEST(ReportRunnerTest, WrappingALongWordMeasuresInProportionToItsLength) {
  struct CountingMeasurer : FakeMeasurer {
    // Mutable because TextWidth is const in the interface, yet has to add to the count.
    mutable qsizetype measured = 0;
    double TextWidth(const LayoutFont& font, const QString& text) const override {
      measured += text.size();
      return FakeMeasurer::TextWidth(font, text);
    }
  } measurer;
  const QString word(2000, u'x');
  const QStringList lines = WrapText(measurer, LayoutFont{}, "ab " + word + " cd", 20, true);
  // 6 units a character: three fit in 20. "ab", 666 pieces of three, the
  // last two characters, "cd".
  ASSERT_EQ(lines.size(), 669);
  EXPECT_EQ(lines.first(), "ab");
  EXPECT_EQ(lines[1], "xxx");
  EXPECT_EQ(lines[666], "xxx");
  EXPECT_EQ(lines[667], "xx");
  EXPECT_EQ(lines.last(), "cd");
  // The limit is 40000 characters, 20 for each one in the word: ample for work that grows with the
  // length, and far below the two million of quadratic work.
  EXPECT_LT(measurer.measured, 20 * word.size());
}

TEST(ReportRunnerTest, PagesJoinedFromTwoPassesCountTheWholeReport) {
  // A sheet of one page (cut from a pass of three) before a book of two:
  // every footer counts the three pages of the joined report.
  FakeRowsReport sheet(120, false);
  FakeRowsReport book(60, false);
  PreparedPages pages = sheet.runner->Run(ReportRunner::Mode::Print);
  // The page kept still says "de 3" from its own pass, so the renumbering shows on the book's
  // pages: "Página 1 de 2" becomes "Página 2 de 3".
  pages.KeepPages(1);
  PreparedPages more = book.runner->Run(ReportRunner::Mode::Print);
  ASSERT_EQ(more.PageCount(), 2);
  EXPECT_EQ(more.TextsOf(0, "Pie"), QStringList{"Página 1 de 2"});
  pages.Append(std::move(more));
  ASSERT_EQ(pages.PageCount(), 3);
  EXPECT_EQ(pages.TextsOf(0, "Pie"), QStringList{"Página 1 de 3"});
  EXPECT_EQ(pages.TextsOf(1, "Pie"), QStringList{"Página 2 de 3"});
  // Only page numbers change in the join; the book's rows keep their own count.
  EXPECT_EQ(pages.TextsOf(1, "Filas").first(), "Fila 1");
}

TEST(ReportRunnerTest, NewPageOnAFreshPageAddsNoPage) {
  FakeRowsReport report(60, false);
  ReportRunner& runner = *report.runner;
  runner.SetBandBeforePrint(report.rows_band, [&](LayoutBand& band, bool&) {
    band.Components[0].Caption = QStringLiteral("Fila %1").arg(++report.row);
    // Row 1 asks on page 1 (only the title there); row 10 in mid-page.
    if (report.row == 1 || report.row == 10) runner.NewPage();
  });
  const PreparedPages pages = runner.Run(ReportRunner::Mode::Print);
  ASSERT_EQ(pages.PageCount(), 3);
  // Row 1 finds nothing but the title above it and stays on page 1. Row 10 leaves nine rows behind
  // and opens page 2, which takes rows 10 to 53; the last seven go to page 3.
  EXPECT_EQ(RowsPerPage(pages), (std::vector<int>{9, 44, 7}));
}

TEST(ReportRunnerTest, ForceNewPageStartsTheBandOnANewPage) {
  LayoutDocument doc = LetterLayout();
  doc.AddComponent(AddBand(doc, "Doc", BandType::Detail, 20), Label("A", "a", 0, 0, 10, 10));
  const int summary = AddBand(doc, "Resumen", BandType::Summary, 20);
  doc.Bands[summary].ForceNewPage = true;
  doc.AddComponent(summary, Label("B", "b", 0, 0, 10, 10));
  FakeMeasurer measurer;
  // Two bands of 20 units would share a page, so the second page can only come from the flag.
  EXPECT_EQ(ReportRunner(doc, measurer).Run(ReportRunner::Mode::Print).PageCount(), 2);
}

TEST(ReportRunnerTest, ABandTallerThanThePageIsClippedAlone) {
  LayoutDocument doc = LetterLayout();
  doc.AddComponent(AddBand(doc, "Doc", BandType::Detail, 20), Label("A", "antes", 0, 0, 100, 20));
  // The label lies 1400 units down, past the 960 of the body, so it tells whether content beyond
  // the page is kept with a clip or dropped.
  doc.AddComponent(AddBand(doc, "Grande", BandType::SubDetail, 1500), Label("G", "grande", 0, 1400, 100, 20));
  doc.AddComponent(AddBand(doc, "Resumen", BandType::Summary, 20), Label("R", "después", 0, 0, 100, 20));
  FakeMeasurer measurer;
  const PreparedPages pages = ReportRunner(doc, measurer).Run(ReportRunner::Mode::Print);
  ASSERT_EQ(pages.PageCount(), 3);
  EXPECT_EQ(pages.TextsOf(0, "Doc"), QStringList{"antes"});
  ASSERT_EQ(pages.Pages[1].Items.size(), 1u);
  // The item stays in the list, clipped to the body: 816 and 1056 less a margin of 48 on each
  // side. The band gets a page to itself, and the summary moves on to the next.
  EXPECT_EQ(pages.Pages[1].Items[0].Clip, QRectF(48, 48, 720, 960));
  EXPECT_EQ(pages.TextsOf(2, "Resumen"), QStringList{"después"});
}

TEST(ReportRunnerTest, CapsStopRunawayPasses) {
  FakeRowsReport report(1000000, false);
  report.runner->SetRepetitionCap(50);
  try {
    report.runner->Run(ReportRunner::Mode::Print);
    ADD_FAILURE();
  } catch (const EReportError& error) {
    EXPECT_STREQ(error.what(), "La banda Filas superó el máximo de 50 repeticiones");
  }
  // The pass stopped with exactly 50 rows taken, not one past the cap.
  EXPECT_EQ(report.row, 50);
  // Raised so that the page cap is reached first: two pages hold only 87 rows. It is the same
  // runner, so this also shows that it can run again after a pass that threw.
  report.runner->SetRepetitionCap(100000);
  report.runner->SetPageCap(2);
  try {
    report.runner->Run(ReportRunner::Mode::Print);
    ADD_FAILURE();
  } catch (const EReportError& error) {
    EXPECT_STREQ(error.what(), "El reporte superó el máximo de 2 páginas");
  }
}

TEST(ReportRunnerTest, AStretchingMemoContinuesOverPagesAtLineBoundaries) {
  LayoutDocument doc = LetterLayout();
  // One line high as designed; its 200 lines of 15 units need 3000, more than three bodies.
  LayoutComponent memo = Label("Memo", "", 0, 30, 300, 15);
  memo.Class = ComponentClass::Memo;
  memo.AutoStretch = true;
  for (int i = 1; i <= 200; ++i) memo.Lines << QStringLiteral("línea %1").arg(i);
  const int detail = AddBand(doc, "Doc", BandType::Detail, 45);
  doc.AddComponent(detail, Label("Encima", "encima", 0, 0, 100, 15));
  doc.AddComponent(detail, memo);
  doc.AddComponent(AddBand(doc, "Resumen", BandType::Summary, 20), Label("R", "fin", 0, 0, 100, 20));
  FakeMeasurer measurer;
  const PreparedPages pages = ReportRunner(doc, measurer).Run(ReportRunner::Mode::Print);
  // Body 960: 62 lines below the memo's top of 30, then 64 a page.
  ASSERT_EQ(pages.PageCount(), 4);
  QStringList all;
  std::vector<int> per_page;
  for (int p = 0; p < 4; ++p) {
    QStringList texts = pages.TextsOf(p, "Doc");
    // The label above the memo belongs to the same band, so its text is taken off before the
    // memo's lines are counted.
    if (p == 0) {
      EXPECT_EQ(texts.takeFirst(), "encima");
    }
    per_page.push_back(texts.size());
    all += texts;
  }
  // (960 - 30) / 15 = 62 on the first page, 960 / 15 = 64 on the next two, and the 10 left over on
  // the last.
  EXPECT_EQ(per_page, (std::vector<int>{62, 64, 64, 10}));
  ASSERT_EQ(all.size(), 200);
  EXPECT_EQ(all[62], "línea 63");
  // The continuation starts at the top margin; the memo's offset of 30 in its band counts on the
  // first page only.
  EXPECT_DOUBLE_EQ(pages.Pages[1].Items[0].Rect.top(), 48);
  // The summary follows the memo's last line on page 4.
  EXPECT_EQ(pages.TextsOf(3, "Resumen"), QStringList{"fin"});
  // Ten lines of 15 units put the summary 150 below the margin: the band's height is what was left
  // of the memo, not its designed 45.
  EXPECT_DOUBLE_EQ(pages.Pages[3].Items.back().Rect.top(), 48 + 150);
}

TEST(ReportRunnerTest, CancelEndsThePassWithItsPagesAndAfterPrint) {
  FakeRowsReport report(120, false);
  bool after_print = false;
  report.runner->OnStartPage = [](ReportRunner& r) {
    // Page 3 is cancelled as it starts. It isn't among the pages returned, but the two finished
    // ones are, and the pass ends without an exception.
    if (r.PageNumber() == 3) r.Cancel();
  };
  report.runner->AfterPrint = [&](ReportRunner&) { after_print = true; };
  const PreparedPages pages = report.runner->Run(ReportRunner::Mode::Print);
  EXPECT_TRUE(pages.Cancelled);
  EXPECT_TRUE(after_print);
  EXPECT_EQ(pages.PageCount(), 2);
  // Pages 1 and 2 hold 43 + 44 = 87 rows.
  EXPECT_EQ(report.row, 88);  // row 88 asked for the page that was cancelled
}

TEST(ReportRunnerTest, APassThatPlacesNoBandHasNoPages) {
  FakeMeasurer measurer;
  EXPECT_EQ(ReportRunner(LayoutDocument{}, measurer).Run(ReportRunner::Mode::Print).PageCount(), 0);
  LayoutDocument doc = LetterLayout();
  // A page header alone must not bring a page into being: with the detail refused, there is
  // nothing for it to head.
  AddBand(doc, "Cabecera", BandType::PageHeader, 40);
  const int detail = AddBand(doc, "Doc", BandType::Detail, 20);
  ReportRunner runner(doc, measurer);
  runner.SetBandBeforePrint(detail, [](LayoutBand&, bool& print) { print = false; });
  EXPECT_EQ(runner.Run(ReportRunner::Mode::Print).PageCount(), 0);
}

TEST(ReportRunnerTest, PagesJsonIsStable) {
  LayoutDocument doc = LetterLayout();
  doc.Page.Paper = PaperSize::Legal;
  doc.Page.Landscape = true;
  const int detail = AddBand(doc, "Doc", BandType::Detail, 100);
  // With AutoSize and right alignment the box shrinks toward its right edge, 48 + 10 + 100 = 158.
  // Seven characters of 6 units make it 42 wide, so its left is 116 in the golden.
  LayoutComponent label = Label("Nombre", "Ana \"Ñ\"", 10, 5, 100, 20);
  label.AutoSize = true;
  label.Alignment = TextAlignment::Right;
  label.Frame = "B";
  label.Transparent = false;
  label.Color = "#FFFF00";
  doc.AddComponent(detail, label);
  // The line runs through the middle of its 4-unit box, at 48 + 50 + 2 = 100, and its width is
  // written with two decimals, 300.33.
  LayoutComponent shape = Label("Linea", "", 0, 50, 300.333, 4);
  shape.Class = ComponentClass::Shape;
  shape.Shape = ShapeKind::HorizontalLine;
  doc.AddComponent(detail, shape);
  LayoutComponent image = Label("Logo", "", 400, 0, 30, 30);
  image.Class = ComponentClass::Image;
  image.PictureImage = QImage(2, 2, QImage::Format_RGB32);
  image.PictureImage.fill(qRgb(255, 0, 0));
  doc.AddComponent(detail, image);
  FakeMeasurer measurer;
  const QByteArray json = ReportRunner(doc, measurer).Run(ReportRunner::Mode::Export).ToJson();
  // Items come in drawing order: the fill, the text over it, then the frame side, at 53 + 20 = 73.
  const QByteArray golden =
      "{\"Pages\":[\n"
      "{\"Width\":1344,\"Height\":816,\"Landscape\":true,\"Items\":[\n"
      "{\"Kind\":\"Rectangle\",\"Band\":\"Doc\",\"Component\":\"Nombre\",\"Rect\":[116,53,42,20],\"Pen\":\"\","
      "\"PenWidth\":0,\"Fill\":\"#FFFF00\"},\n"
      "{\"Kind\":\"Text\",\"Band\":\"Doc\",\"Component\":\"Nombre\",\"Rect\":[116,53,42,15],\"Text\":\"Ana \\\"Ñ\\\"\","
      "\"Font\":\"Arial 10 - #000000\",\"Alignment\":\"Right\"},\n"
      "{\"Kind\":\"Line\",\"Band\":\"Doc\",\"Component\":\"Nombre\",\"Rect\":[116,73,42,0],\"Pen\":\"#000000\","
      "\"PenWidth\":1,\"Fill\":\"\"},\n"
      "{\"Kind\":\"Line\",\"Band\":\"Doc\",\"Component\":\"Linea\",\"Rect\":[48,100,300.33,0],\"Pen\":\"#000000\","
      "\"PenWidth\":1,\"Fill\":\"\"},\n"
      "{\"Kind\":\"Image\",\"Band\":\"Doc\",\"Component\":\"Logo\",\"Rect\":[448,48,30,30],"
      "\"Image\":\"2x2 @SHA@\",\"Stretch\":false}]}],\"Cancelled\":false}\n";
  const int at = json.indexOf("2x2 ") + 4;
  // The picture's 40-character digest is copied from the output into the golden, so its value is
  // left open while every other byte has to match.
  EXPECT_EQ(json.toStdString(), QByteArray(golden).replace("@SHA@", json.mid(at, 40)).toStdString());
  EXPECT_EQ(json.mid(at, 40).size(), 40);
}

}  // namespace
