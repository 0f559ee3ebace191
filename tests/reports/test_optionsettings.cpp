// The report dialogs' option boxes: Save Settings writes each box as its own flag of the
// dialog's section, Load Settings ticks each box from its own flag.
#include "platform/win/settings.h"
#include "reports/cdform.h"
#include "reports/detlform.h"
#include "reports/fourform.h"
#include "support_album.h"

#include <QCheckBox>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using qv::test::DriveSandbox;

namespace {

// Pairs a dialog's check box with the name of the flag it is stored under in the dialog's section;
// the name also labels each failed expectation.
struct OptionBox {
    QCheckBox* box;
    const char* value;
};

// One dialog: its section, a fresh dialog's boxes paired with their value names, and its
// Load and Save Settings.
struct DialogCase {
    const char* name;
    const char* section;
    // Builds a fresh dialog of the case's form type; boxes, load and save static_cast the QDialog
    // back to that same type, so they must only ever be given a dialog from this case's make.
    std::function<std::shared_ptr<QDialog>()> make;
    std::function<QList<OptionBox>(QDialog&)> boxes;
    std::function<void(QDialog&)> load;
    std::function<void(QDialog&)> save;
};

template <typename Form> std::function<void(QDialog&)> loadOf() {
    return [](QDialog& d) { static_cast<Form&>(d).LoadSettings(); };
}

// Save Settings is reached through SaveButtonClick, the button's own handler, so the test covers
// what a user's click does.
template <typename Form> std::function<void(QDialog&)> saveOf() {
    return [](QDialog& d) { static_cast<Form&>(d).SaveButtonClick(); };
}

QList<DialogCase> dialogCases() {
    // Table paths for the details and four-per-page forms; the CD inserts form is built from a
    // single string instead.
    const QString albums = QStringLiteral("C:\\LKALBUM.DB");
    const QString photos = QStringLiteral("C:\\FOTOINFO.DB");
    return {
        {"details", "ThmbOptions", [=] { return std::make_shared<TDetlForm>(albums, photos); },
         [](QDialog& d) {
             auto& f = static_cast<TDetlForm&>(d);
             return QList<OptionBox>{{f.Titlepage, "Title Page"},    {f.DateInfo, "Date Info"},
                                     {f.ImageInfo, "Image Info"},    {f.CopyrightInfo, "Copyright"},
                                     {f.CategoryInfo, "Categories"}, {f.Comments, "Comments"}};
         },
         loadOf<TDetlForm>(), saveOf<TDetlForm>()},
        {"four per page", "4PerPgOptions",
         [=] { return std::make_shared<TFourForm>(albums, photos); },
         [](QDialog& d) {
             auto& f = static_cast<TFourForm&>(d);
             return QList<OptionBox>{{f.CaptionReqd, "Caption"},
                                     {f.NumberReqd, "Number"},
                                     {f.UseSubstitutes, "Substitute"}};
         },
         loadOf<TFourForm>(), saveOf<TFourForm>()},
        {"cd inserts", "CDInserts", [] { return std::make_shared<TCDForm>(QStringLiteral("A")); },
         [](QDialog& d) {
             auto& f = static_cast<TCDForm&>(d);
             return QList<OptionBox>{
                 {f.FrontInsert, "FrontInsert"},         {f.BackInsert, "BackInsert"},
                 {f.ImageNumbers, "ImageNumbers"},       {f.PrintAlbumName, "AlbumName"},
                 {f.PrintMediaLabel, "MediaLabel"},      {f.OuterThumbnails, "OuterThumbnails"},
                 {f.InnerThumbnails, "InnerThumbnails"}, {f.PrintBackThumbnails, "BackThumbnails"}};
         },
         loadOf<TCDForm>(), saveOf<TCDForm>()},
    };
}

// Runs the check for every dialog with each of its boxes in turn as the only one set, so that
// a box saved under or read from another box's flag shows.
void forEachLoneBox(const std::function<void(const DialogCase&, QDialog&, const QString& section,
                                             const QList<OptionBox>&, int lone)>& check) {
    for (const DialogCase& c : dialogCases()) {
        SCOPED_TRACE(c.name);
        // One dialog serves every lone box of its case; each check sets all boxes or all flags
        // before acting, so the previous run's state cannot leak into the next.
        const auto dialog = c.make();
        const QList<OptionBox> boxes = c.boxes(*dialog);
        // For four per page, with its three boxes, this runs three times: Caption alone, then
        // Number alone, then Substitute alone.
        for (int lone = 0; lone < boxes.size(); ++lone) {
            SCOPED_TRACE(boxes[lone].value);
            check(c, *dialog, QString::fromLatin1(c.section), boxes, lone);
        }
    }
}

} // namespace

TEST(ReportOptionSettings, EachBoxIsSavedAsItsOwnFlag) {
    DriveSandbox sandbox;
    forEachLoneBox([](const DialogCase& c, QDialog& dialog, const QString& section,
                      const QList<OptionBox>& boxes, int lone) {
        for (int i = 0; i < boxes.size(); ++i)
            boxes[i].box->setChecked(i == lone);
        // Save reads the boxes as they stand now, so exactly one flag should come back as "1".
        c.save(dialog);
        // Every flag is read back, not just the lone one: a box saved under another box's name
        // turns up as a wrong "1" on one flag and a wrong "0" on another.
        for (int i = 0; i < boxes.size(); ++i)
            EXPECT_EQ(qv::win::readSetting(section, QString::fromLatin1(boxes[i].value)),
                      i == lone ? QStringLiteral("1") : QStringLiteral("0"))
                << boxes[i].value;
    });
}

TEST(ReportOptionSettings, EachBoxIsLoadedFromItsOwnFlag) {
    DriveSandbox sandbox;
    forEachLoneBox([](const DialogCase& c, QDialog& dialog, const QString& section,
                      const QList<OptionBox>& boxes, int lone) {
        // Every flag is written, the lone one as "1" and the rest as "0", so a box that reads
        // another box's flag is ticked when it should be clear, or clear when it should be ticked.
        for (int i = 0; i < boxes.size(); ++i)
            qv::win::writeSetting(section, QString::fromLatin1(boxes[i].value),
                                  i == lone ? QStringLiteral("1") : QStringLiteral("0"));
        c.load(dialog);
        // Each box must be ticked exactly when it is the lone one; the box's value name is
        // streamed into the failure message to show which box went wrong.
        for (int i = 0; i < boxes.size(); ++i)
            EXPECT_EQ(boxes[i].box->isChecked(), i == lone) << boxes[i].value;
    });
}
