// The report library's shared pieces: settings, measurements, the printer's page, copies.
#include "reports/reportframe.h"

#include "platform/report/canvas.h"
#include "platform/ui/scriptedui.h"
#include "platform/win/settings.h"
#include "support_album.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <gtest/gtest.h>

using namespace qv::report;
using qv::test::DriveSandbox;

// Under a German default locale, which writes numbers with a decimal comma, each margin is still
// stored as five characters with a dot: two decimals, padded with a leading space below ten. For
// example, 0.425 is stored as " 0.42".
TEST(ReportSettings, MarginsAreFiveCharactersWithADotWhateverTheLocale) {
    DriveSandbox sandbox;
    // QLocale::setDefault is process-wide, so the locale in force before is kept here and restored
    // at the end; otherwise later tests would run under German.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    struct Case {
        double cm;
        const char* text;
    } cases[] = {{2.5, " 2.50"}, {12.75, "12.75"}, {0.425, " 0.42"}, {1.0, " 1.00"}};
    for (const Case& c : cases) {
        WriteMargin(SecMarginsPortrait, MarginTop, c.cm);
        EXPECT_EQ(qv::win::readSetting(QStringLiteral("Margins Portrait"), QStringLiteral("Top")),
                  QString::fromLatin1(c.text));
        EXPECT_NEAR(ReadMargin(SecMarginsPortrait, MarginTop),
                    QString::fromLatin1(c.text).toDouble(), 1e-9);
    }
    QLocale::setDefault(before);
}

// A margin with no stored entry reads as 2.5, text that is no number reads as 0, and leading
// spaces are accepted, since the written format pads with them.
TEST(ReportSettings, MissingMarginReadsTwoAndAHalfAndLettersReadZero) {
    DriveSandbox sandbox;
    EXPECT_DOUBLE_EQ(ReadMargin(SecMargins4pp, MarginRight), 2.5);
    qv::win::writeSetting(QStringLiteral("Margins Landscape"), QStringLiteral("Bottom"),
                          QStringLiteral("abc"));
    EXPECT_DOUBLE_EQ(ReadMargin(SecMarginsLandscape, MarginBottom), 0.0);
    qv::win::writeSetting(QStringLiteral("Margins Landscape"), QStringLiteral("Left"),
                          QStringLiteral("  3.25"));
    EXPECT_DOUBLE_EQ(ReadMargin(SecMarginsLandscape, MarginLeft), 3.25);
}

// With no stored font, the default is Times New Roman, 10 points, not bold. A written font reads
// back field by field.
TEST(ReportSettings, FontsRoundTripWithTheirColourNumber) {
    DriveSandbox sandbox;
    TextStyle dflt = ReadReportFont(SecAlbumFont);
    EXPECT_EQ(dflt.family, QStringLiteral("Times New Roman"));
    EXPECT_EQ(dflt.pointSize, 10);
    EXPECT_FALSE(dflt.bold);
    TextStyle f;
    f.family = QStringLiteral("Arial");
    f.pointSize = 14;
    f.bold = true;
    f.strikeOut = true;
    f.color = QColor(0x12, 0x34, 0x56);
    WriteReportFont(SecCaptionFont4pp, f);
    // The colour is stored as a decimal number with red in the lowest byte: red 0x12, green 0x34
    // and blue 0x56 give 0x563412.
    EXPECT_EQ(qv::win::readSetting(QStringLiteral("CaptionFont4pp"), QStringLiteral("Colour")),
              QString::number(0x563412));
    const TextStyle back = ReadReportFont(SecCaptionFont4pp);
    EXPECT_EQ(back.family, f.family);
    EXPECT_EQ(back.pointSize, 14);
    EXPECT_TRUE(back.bold);
    EXPECT_FALSE(back.italic);
    EXPECT_TRUE(back.strikeOut);
    EXPECT_EQ(back.color, f.color);
}

// Measurement{true} works in centimetres and Measurement{false} in inches, while values stay in
// centimetres. For example, 2.5 cm shows as " 0.98" inches, "1" typed in inch mode gives 2.54, and
// text that is no number gives an empty optional.
TEST(Measurement, CentimetresOrInches) {
    const Measurement cm{true}, in{false};
    EXPECT_EQ(cm.show(2.5), QStringLiteral(" 2.50"));
    EXPECT_EQ(in.show(2.5), QStringLiteral(" 0.98"));
    EXPECT_DOUBLE_EQ(*in.typed(QStringLiteral("1")), 2.54);
    EXPECT_DOUBLE_EQ(*cm.typed(QStringLiteral(" 3.5")), 3.5);
    EXPECT_FALSE(cm.typed(QStringLiteral("x1")).has_value());
    EXPECT_EQ(cm.pageSize(21.0, 29.7), QStringLiteral("21.00cm X 29.70cm"));
    // 21 cm / 2.54 = 8.267 shows as " 8.27", and 29.7 cm / 2.54 = 11.693 shows as "11.69". Each
    // value is padded to five characters.
    EXPECT_EQ(in.pageSize(21.0, 29.7), QStringLiteral(" 8.27in X 11.69in"));
}

// RoundHalfEven sends an exact half to the even neighbour (2.5 to 2, 3.5 to 4) and otherwise
// rounds normally. RaiseToHundredth rounds up to the next hundredth: 0.421 becomes 0.43, while
// 0.4191 becomes 0.42 and exact hundredths stay as they are.
TEST(Rounding, HalvesGoToTheEvenNeighbourAndMinimaRiseToTheHundredth) {
    EXPECT_EQ(RoundHalfEven(2.5), 2.0);
    EXPECT_EQ(RoundHalfEven(3.5), 4.0);
    EXPECT_EQ(RoundHalfEven(3.4), 3.0);
    struct Case {
        double m, raised;
    } cases[] = {{0.42, 0.42}, {0.4191, 0.42}, {0.421, 0.43}, {1.0, 1.0}, {0.0, 0.0}};
    for (const Case& c : cases)
        EXPECT_NEAR(RaiseToHundredth(c.m), c.raised, 1e-12) << c.m;
}

// A printer whose page shape agrees with its orientation is never swapped, in either orientation.
TEST(PageShape, SwappedWhenTheOrientationDisagreesWithThePage) {
    const PageMetrics a4 = FixedPrinter::a4();
    FixedPrinter normal(a4);
    EXPECT_FALSE(PrinterSwapped(normal));
    normal.setOrientation(Orientation::Landscape);
    EXPECT_FALSE(PrinterSwapped(normal));
    // A driver that reports the landscape page under portrait and the other way round.
    FixedPrinter odd(a4.turned(), a4, QStringLiteral("Odd"));
    // For the odd driver, PageShapeOrientation reports the orientation the page's measured shape
    // actually has, which is the opposite of the orientation set.
    EXPECT_TRUE(PrinterSwapped(odd));
    EXPECT_EQ(PageShapeOrientation(odd), Orientation::Landscape);
    odd.setOrientation(Orientation::Landscape);
    EXPECT_TRUE(PrinterSwapped(odd));
    EXPECT_EQ(PageShapeOrientation(odd), Orientation::Portrait);
}

// FitIntoSquare scales the bitmap so its longer side equals the square's side, then centres it
// along the other axis. For example, 40 x 80 into a side of 2 at (10, 20) gives a width of 1, and
// a left of 10 + (2 - 1) / 2 = 10.5.
TEST(Thumbnails, FittedIntoTheSquareKeepingTheirShape) {
    struct Case {
        QSize bitmap;
        QRectF expected;
    } cases[] = {
        {QSize(40, 80), QRectF(10.5, 20, 1, 2)}, // narrow: full height, centred across
        {QSize(80, 40), QRectF(10, 20.5, 2, 1)}, // wide: full width, centred down
        {QSize(50, 50), QRectF(10, 20, 2, 2)},   // square
    };
    for (const Case& c : cases) {
        const QRectF r = FitIntoSquare(c.bitmap, 10, 20, 2);
        EXPECT_NEAR(r.left(), c.expected.left(), 1e-9);
        EXPECT_NEAR(r.top(), c.expected.top(), 1e-9);
        EXPECT_NEAR(r.width(), c.expected.width(), 1e-9);
        EXPECT_NEAR(r.height(), c.expected.height(), 1e-9);
    }
    // Thirty bytes that are no graphic throw InvalidGraphic. Bitmap bytes placed after eight
    // leading bytes load at the bitmap's own size, 6 x 4.
    EXPECT_THROW(LoadThumbnail(QByteArray(30, 'x')), InvalidGraphic);
    const QImage ok = LoadThumbnail(QByteArray(8, '\0') + qv::test::bitmapBytes(6, 4, Qt::blue));
    EXPECT_EQ(ok.size(), QSize(6, 4));
}

// Installs an A4 printer as the current one, with a copy maximum of 10; TearDown clears it so
// later tests don't print to it. Members are built in declaration order, so report exists before
// group takes its address.
class PrinterGroupTest : public ::testing::Test {
protected:
    void SetUp() override {
        printer = qv::test::installA4Printer();
        printer->setMaximumCopies(10);
    }
    void TearDown() override { setCurrentPrinter(nullptr); }
    DriveSandbox sandbox;
    std::shared_ptr<FixedPrinter> printer;
    ReportSystem report;
    PrinterGroup group{QStringLiteral("Printer"), &report, nullptr};
    qv::ui::ScriptedUi ui;
};

// Cases run in order, and each starts from the count the previous case left. "x" keeps the 3
// before it, "40" is cut to the maximum of 10, and 0 or a negative count becomes 1 without a
// message. Each result reaches the edit, the report and the printer alike.
TEST_F(PrinterGroupTest, TypedCopies) {
    group.Setup(Measurement{true}, 21, 29.7);
    struct Case {
        const char* typed;
        const char* message; // nullptr: none
        int copies;
    } cases[] = {
        {"3", nullptr, 3},
        {"x", "Invalid number. Resetting number of pages.", 3},
        {"40", "Maximum copies supported by printer exceeded. Setting to printer maximum.", 10},
        {"0", nullptr, 1},
        {"-4", nullptr, 1},
        {"7", nullptr, 7},
    };
    for (const Case& c : cases) {
        // Clears the messages recorded so far, and an Ok answer is queued only for the cases that
        // expect a message box.
        ui.clear();
        if (c.message)
            ui.answer(qv::ui::MsgResult::Ok);
        group.NumCopiesTxt->setText(QString::fromLatin1(c.typed));
        group.NumCopiesTxtExit();
        EXPECT_EQ(ui.texts(),
                  c.message ? QStringList{QString::fromLatin1(c.message)} : QStringList{})
            << c.typed;
        EXPECT_EQ(group.NumCopiesTxt->text(), QString::number(c.copies)) << c.typed;
        EXPECT_EQ(report.copies(), c.copies) << c.typed;
        EXPECT_EQ(printer->copies(), c.copies) << c.typed;
    }
}

// Down from 1 beeps and stays at 1, and Up at the printer maximum of 10 beeps and stays at 10.
// Each beep is counted by the scripted UI.
TEST_F(PrinterGroupTest, ArrowsStopAtOneAndAtTheMaximumWithABeep) {
    group.Setup(Measurement{true}, 21, 29.7);
    group.SpinButton1DownClick();
    EXPECT_EQ(ui.beeps(), 1);
    EXPECT_EQ(group.NumCopiesTxt->text(), QStringLiteral("1"));
    group.SpinButton1UpClick();
    EXPECT_EQ(group.NumCopiesTxt->text(), QStringLiteral("2"));
    group.NumCopiesTxt->setText(QStringLiteral("10"));
    group.SpinButton1UpClick();
    EXPECT_EQ(ui.beeps(), 2);
    EXPECT_EQ(group.NumCopiesTxt->text(), QStringLiteral("10"));
}

// A printer's whole pixels fall short of its paper: the label shows the paper's own size in
// either orientation; a page that is no named paper shows its measure.
TEST_F(PrinterGroupTest, PageSizeShowsThePapersOwnSize) {
    PageMetrics m; // an A4 sheet as a 300 dpi driver reports it, a pixel short each way
    m.physicalWidth = m.printableWidth = 2479;
    m.physicalHeight = m.printableHeight = 3507;
    m.dpiX = m.dpiY = 300;
    auto a4 = std::make_shared<FixedPrinter>(m, QStringLiteral("A4 at 300 dpi"));
    // Naming the paper as A4 lets the label show 21.00 x 29.70. The pixels alone give 2479 / 300
    // in x 2.54 = 20.99 cm, and 3507 / 300 x 2.54 = 29.69 cm.
    a4->setPaperSize(QPageSize(QPageSize::A4));
    setCurrentPrinter(a4);
    struct Case {
        Orientation orientation;
        bool metric;
        const char* shown;
    } cases[] = {
        {Orientation::Portrait, true, "21.00cm X 29.70cm"},
        {Orientation::Landscape, true, "29.70cm X 21.00cm"},
        {Orientation::Portrait, false, " 8.27in X 11.69in"},
    };
    for (const Case& c : cases) {
        a4->setOrientation(c.orientation);
        group.Setup(Measurement{c.metric}, a4->PageWidthCm(), a4->PageHeightCm());
        EXPECT_EQ(group.PageSize->text(), QString::fromLatin1(c.shown));
    }
    // 2000 pixels at 300 dpi is 2000 / 300 x 2.54 = 16.9333 cm, which matches no named paper, so
    // the label shows the measured sizes rounded to hundredths.
    m.physicalWidth = m.printableWidth = 2000; // no named paper
    setCurrentPrinter(std::make_shared<FixedPrinter>(m, QStringLiteral("Odd")));
    group.Setup(Measurement{true}, 16.9333, 29.6926);
    EXPECT_EQ(group.PageSize->text(), QStringLiteral("16.93cm X 29.69cm"));
}

// With collate supported, both options show and the report's collate follows the printer's. With
// both capabilities off, both options hide, collate is unticked and the report's collate is false.
TEST_F(PrinterGroupTest, CapabilitiesShowOrHideDuplexAndCollate) {
    printer->setCollate(true);
    group.Setup(Measurement{true}, 21, 29.7);
    EXPECT_FALSE(group.DuplexOpt->isHidden());
    EXPECT_FALSE(group.CollateOpt->isHidden());
    EXPECT_TRUE(report.collate());
    EXPECT_EQ(group.PrinterName->text(), QStringLiteral("Test Printer"));
    EXPECT_EQ(group.PageSize->text(), QStringLiteral("21.00cm X 29.70cm"));
    printer->setCapabilities(false, false);
    group.Setup(Measurement{true}, 21, 29.7);
    EXPECT_TRUE(group.DuplexOpt->isHidden());
    EXPECT_TRUE(group.CollateOpt->isHidden());
    EXPECT_FALSE(group.CollateOpt->isChecked());
    EXPECT_FALSE(report.collate());
}
