// Data-aware controls: showing the current record, typing under auto-edit, handing typed text
// over when a post runs, refused values taken back, check boxes, radio groups, labels; text the
// field cannot hold refused where it is typed (no date, time or number; too long).
#include "support_tables.h"

#include "platform/data/controls.h"
#include "platform/db/tables.h"
#include "platform/ui/scriptedui.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

// Lets gtest print a QVariant as its type name and text when an expectation on one fails.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QVariant& v, std::ostream* os) {
    *os << v.typeName() << ' ' << v.toString().toStdString();
}
QT_END_NAMESPACE

using namespace qv::data;
namespace db = qv::db;
using namespace qv::data::test;

namespace {

// One album with two images; openChain leaves images on position 1, caption "sand", so each test
// starts from that record.
struct ControlsTest : ::testing::Test {
    CatalogueFixture fx;
    Dataset albums, images, cats;
    void SetUp() override {
        fx.addAlbum("B1", "Beach");
        fx.addImage("B1", 1, 1, "sand");
        fx.addImage("B1", 2, 2, "waves");
        fx.openChain(albums, images, cats);
    }
};

} // namespace

TEST_F(ControlsTest, LineEditTypesOnlyUnderAutoEditAndHandsOverAtThePost) {
    DbLineEdit caption;
    caption.setField(&images, "Caption");
    caption.show();
    caption.setFocus();
    EXPECT_EQ(caption.text(), "sand");
    // 60 is the width of Caption in IMAGES.DB, which the edit takes as its limit.
    EXPECT_EQ(caption.maxLength(), 60);

    // Auto-edit is still off, so the keys must leave both the text and the dataset's state
    // untouched.
    QTest::keyClicks(&caption, "xyz");
    EXPECT_EQ(caption.text(), "sand") << "view mode: keys do nothing";
    EXPECT_EQ(images.state(), State::Browse);

    images.setAutoEdit(true);
    // Selecting first makes the typed text replace "sand" instead of adding to it.
    caption.selectAll();
    QTest::keyClicks(&caption, "dunes");
    EXPECT_EQ(images.state(), State::Edit);
    EXPECT_EQ(caption.text(), "dunes");
    // A command posts while the control still has the focus: the text is stored.
    ASSERT_TRUE(images.post());
    EXPECT_EQ(images.text("Caption"), "dunes");
    EXPECT_TRUE(fx.rows("IMAGES.DB", {"Caption"}).contains(QVariantList({"dunes"})));

    // Moving to position 2 shows that the control reloads from the new current record.
    images.next();
    EXPECT_EQ(caption.text(), "waves") << "follows the record";
}

TEST_F(ControlsTest, RefusedValueIsTakenBack) {
    images.setAutoEdit(true);
    // The validator refuses only the text "nope"; everything else passes.
    images.setValidator("Caption", [](const QVariant& v) { return v.toString() != "nope"; });
    DbLineEdit caption;
    caption.setField(&images, "Caption");
    caption.show();
    caption.setFocus();
    caption.selectAll();
    QTest::keyClicks(&caption, "nope");
    // commit is refused, so the control shows the field's stored value again and the dataset keeps
    // "sand".
    EXPECT_FALSE(caption.commit());
    EXPECT_EQ(caption.text(), "sand");
    EXPECT_EQ(images.text("Caption"), "sand");
}

TEST_F(ControlsTest, CheckBoxWithOwnValuesAndRadioGroup) {
    db::TableDef def;
    def.fields = {db::field("Id", "I"), db::field("Image Reference", "A1"),
                  db::field("Copyright Restricted", "L")};
    def.indexes = {db::primaryKey("Id")};
    // QFOTOINF.DB starts empty, which is why the first choice below has to begin an insert.
    db::createTable(fx.path("QFOTOINF.DB"), def);
    Dataset crit;
    crit.setTableName(fx.path("QFOTOINF.DB"));
    crit.open();
    crit.setAutoEdit(true);

    DbRadioGroup refs("&Image Files");
    refs.setField(&crit, "Image Reference");
    // Items 0, 1 and 2 store "Y", "N" and "E"; a blank field matches none of them, so itemIndex is
    // -1.
    refs.setItems({"", "", ""}, {"Y", "N", "E"});
    DbCheckBox restricted("Copyright Restricted");
    restricted.setField(&crit, "Copyright Restricted");
    DbCheckBox yes("Y or N");
    yes.setField(&crit, "Image Reference");
    // This check box shares "Image Reference" with the radio group: checking it stores "Y", which
    // the radio group then shows as item 0.
    yes.setValues("Y", "N");
    EXPECT_EQ(refs.itemIndex(), -1) << "a blank field selects nothing";

    EXPECT_TRUE(refs.selectItem(2)); // as a click on the "Either" label
    EXPECT_EQ(crit.state(), State::Insert) << "an empty table takes a new row";
    EXPECT_EQ(crit.value("Image Reference").toString(), "E");
    EXPECT_FALSE(yes.isChecked());
    yes.click();
    EXPECT_EQ(crit.value("Image Reference").toString(), "Y");
    EXPECT_EQ(refs.itemIndex(), 0);
    restricted.click();
    EXPECT_TRUE(crit.value("Copyright Restricted").toBool());
    // Id is the primary key and has no value until it is set here, before the post.
    crit.setValue("Id", 1);
    ASSERT_TRUE(crit.post());
    EXPECT_EQ(fx.rows("QFOTOINF.DB", {"Image Reference", "Copyright Restricted"}),
              QList<QVariantList>({{"Y", true}}));

    // With auto-edit off, a click that would change a value is undone and the radio group refuses
    // the choice.
    crit.setAutoEdit(false);
    restricted.click();
    EXPECT_TRUE(restricted.isChecked()) << "view mode takes the click back";
    EXPECT_FALSE(refs.selectItem(1));
    EXPECT_EQ(refs.itemIndex(), 0);
}

TEST_F(ControlsTest, LabelMemoAndImage) {
    // With this picture, 2500000 is shown as "2,500,000".
    images.setDisplayFormat("Image Size", "###,###,###,###");
    images.edit();
    images.setValue("Image Size", 2500000);
    // A 12 by 9 blob must come out as a 12 by 9 pixmap.
    images.setValue("Thumbnail", thumbnailBlob(12, 9));
    DbLabel size;
    size.setField(&images, "Image Size");
    EXPECT_EQ(size.text(), "2,500,000");
    DbImage thumb;
    thumb.setField(&images, "Thumbnail");
    EXPECT_EQ(thumb.pixmap().size(), QSize(12, 9));
    // After cancel the record is again the stored one, which has no Image Size and no Thumbnail,
    // so the label is empty and the pixmap is null.
    images.cancel();
    EXPECT_EQ(size.text(), "");
    EXPECT_TRUE(thumb.pixmap().isNull());

    images.setAutoEdit(true);
    DbMemo memo;
    memo.setField(&images, "Caption");
    memo.show();
    memo.setFocus();
    // The cursor at the end makes "!" append, giving "sand!".
    memo.moveCursor(QTextCursor::End);
    QTest::keyClicks(&memo, "!");
    EXPECT_EQ(images.state(), State::Edit);
    ASSERT_TRUE(images.post());
    EXPECT_EQ(images.text("Caption"), "sand!");
}

TEST_F(ControlsTest, LookupComboStoresTheCompletedText) {
    // Of these entries only "Holiday" begins with "Hol", so typing "Hol" below completes to it;
    // "Home" shares only "Ho".
    for (const char* c : {"Holiday", "Home", "Sea"})
        fx.addListCategory(c);
    Dataset list;
    list.setTableName(fx.path("LKCATS.DB"));
    list.open();
    DbLookupCombo combo;
    combo.setLookup(&list, "Category", 16);
    combo.setField(&images, "Caption");
    combo.show();
    combo.setFocus();
    EXPECT_EQ(combo.text(), "sand");

    QTest::keyClicks(combo.lineEdit(), "x");
    EXPECT_EQ(combo.text(), "sand") << "view mode";
    EXPECT_EQ(images.state(), State::Browse);

    images.setAutoEdit(true);
    combo.lineEdit()->selectAll();
    QTest::keyClicks(combo.lineEdit(), "Hol");
    EXPECT_EQ(combo.text(), "Holiday");
    EXPECT_EQ(images.state(), State::Edit);
    // The completed text is handed to the dataset before the post stores it.
    ASSERT_TRUE(images.post()); // a command posts: the text is handed over first
    EXPECT_EQ(images.text("Caption"), "Holiday");
    images.next();
    EXPECT_EQ(combo.text(), "waves");
}

// --- text the field cannot hold ---------------------------------------------------------------

namespace {

// Criteria-like bounds of each type, one record, in a window whose edits are bound to them the
// way the catalogue's windows bind theirs; "Next" is a plain edit to move the focus to.
struct BoundWindow {
    // bounds is declared first, so it is destroyed last, after window has taken its child controls
    // down with it.
    Dataset bounds;
    QWidget window;
    // Each control is a child of window, which owns and deletes it.
    DbLineEdit* date = new DbLineEdit(&window);
    DbLineEdit* size = new DbLineEdit(&window);
    DbLineEdit* ratio = new DbLineEdit(&window);
    DbLineEdit* at = new DbLineEdit(&window);
    DbLineEdit* caption = new DbLineEdit(&window);
    DbMemo* memo = new DbMemo(&window);
    // A plain QLineEdit, bound to nothing, so the focus has somewhere to go that hands nothing
    // over.
    QLineEdit* next = new QLineEdit(&window);

    // A new table of that name, one empty record.
    BoundWindow(const CatalogueFixture& fx, const QString& name) {
        const QString table = fx.path(name);
        {
            db::TableDef def;
            def.fields = {db::field("Id", "I"),       db::field("Date Min", "D"),
                          db::field("Size Min", "I"), db::field("Ratio", "N"),
                          db::field("Taken At", "T"), db::field("Caption", "A10")};
            def.indexes = {db::primaryKey("Id")};
            db::createTable(table, def);
        }
        bounds.setTableName(table);
        bounds.open();
        // One record with Id 1 and every other field null, posted before auto-edit is turned on,
        // so the typing below edits that record.
        bounds.insert();
        bounds.setValue("Id", 1);
        bounds.post();
        bounds.setAutoEdit(true);
        auto* layout = new QVBoxLayout(&window);
        // The layout order is also the creation order, so the focus chain goes date, size, ratio,
        // at, caption, memo, next.
        for (QWidget* w :
             std::initializer_list<QWidget*>{date, size, ratio, at, caption, memo, next})
            layout->addWidget(w);
        date->setField(&bounds, "Date Min");
        size->setField(&bounds, "Size Min");
        ratio->setField(&bounds, "Ratio");
        at->setField(&bounds, "Taken At");
        caption->setField(&bounds, "Caption");
        memo->setField(&bounds, "Caption");
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    // Looks only at the five line edits and returns nullptr for any other field, the memo's
    // included.
    DbLineEdit* edit(const QString& field) {
        for (DbLineEdit* e : {date, size, ratio, at, caption})
            if (e->link()->field() == field)
                return e;
        return nullptr;
    }
    // The user clicks into the control, replaces its text and leaves it with Tab.
    void typeAndLeave(QWidget* control, const QString& text) {
        control->setFocus(Qt::MouseFocusReason);
        // Ctrl+A and Delete clear whatever was shown, so the typed text replaces it; the Tab is
        // the leaving that makes the control read the text.
        QTest::keyClick(control, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(control, Qt::Key_Delete);
        QTest::keyClicks(control, text);
        QTest::keyClick(control, Qt::Key_Tab);
    }
};

// The locale the user works in, for one test.
struct LocaleScope {
    // Initialized before the constructor body runs, so it holds the default locale as it was
    // before this scope changed it.
    QLocale previous;
    explicit LocaleScope(const QString& name) { QLocale::setDefault(QLocale(name)); }
    ~LocaleScope() { QLocale::setDefault(previous); }
};

struct TypedCase {
    const char* locale;
    const char* field;
    const char* typed;
    // A default QVariant marks a case whose text must be refused.
    QVariant stored;   // invalid: the text is refused
    const char* shown; // after leaving; the box's text when refused
};

} // namespace

TEST_F(ControlsTest, TypedTextIsReadOrRefusedWithABoxAndTheFocusStays) {
    const TypedCase cases[] = {
        // Two-digit years read between 1930 and 2029 and shown with four digits.
        {"en_US", "Date Min", "1/2/05", QDate(2005, 1, 2), "1/2/2005"},
        {"en_US", "Date Min", "12/31/29", QDate(2029, 12, 31), "12/31/2029"},
        {"en_US", "Date Min", "1/1/30", QDate(1930, 1, 1), "1/1/1930"},
        {"en_US", "Date Min", "7/4/1905", QDate(1905, 7, 4), "7/4/1905"},
        {"en_US", "Date Min", "2005-01-02", QDate(2005, 1, 2), "1/2/2005"},
        {"de_DE", "Date Min", "1.2.05", QDate(2005, 2, 1), "01.02.2005"},
        {"C", "Date Min", "1/2/05", QDate(2005, 2, 1), "1 Feb 2005"},
        {"C", "Date Min", "2 Jan 2005", QDate(2005, 1, 2), "2 Jan 2005"},
        {"en_US", "Date Min", "abc", {}, "'abc' is not a valid date."},
        {"en_US", "Date Min", "2/30/05", {}, "'2/30/05' is not a valid date."},
        {"en_US", "Date Min", "1/2/", {}, "'1/2/' is not a valid date."},
        {"en_US", "Size Min", "1,234", 1234, "1234"},
        {"en_US", "Size Min", "1.5", {}, "'1.5' is not a valid integer value."},
        {"en_US", "Size Min", "abc", {}, "'abc' is not a valid integer value."},
        {"en_US", "Ratio", "1.5", 1.5, "1.5"},
        {"en_US", "Ratio", "abc", {}, "'abc' is not a valid floating point value."},
        {"en_US", "Taken At", "9:30 AM", QTime(9, 30), "9:30 AM"},
        {"en_US", "Taken At", "abc", {}, "'abc' is not a valid time."},
    };
    // Each case gets its own table, BOUNDS1.DB, BOUNDS2.DB and so on, so a value stored by one
    // case is never read by another.
    int table = 0;
    for (const TypedCase& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.field + " <- " + c.typed);
        // Destroyed at the end of each pass, so every case starts from the locale that was the
        // default before it.
        LocaleScope locale(c.locale);
        // A new ScriptedUi for each case, so the texts checked below are only this case's boxes.
        qv::ui::ScriptedUi ui;
        const QString name = QString("BOUNDS%1.DB").arg(++table);
        BoundWindow w(fx, name);
        DbLineEdit* edit = w.edit(c.field);
        w.typeAndLeave(edit, c.typed);
        if (c.stored.isValid()) {
            EXPECT_TRUE(ui.texts().isEmpty()) << ui.texts().join("|").toStdString();
            // Accepted text lets the Tab go through, so the focus is on the control after the
            // edit.
            EXPECT_EQ(QApplication::focusWidget(), edit->nextInFocusChain());
            EXPECT_EQ(edit->text(), c.shown);
            // The post shows what was actually stored: the typed text converted to the field's
            // type, not the text itself.
            ASSERT_TRUE(w.bounds.post());
            EXPECT_EQ(fx.rows(name, {c.field}).value(0).value(0), c.stored);
        } else {
            EXPECT_EQ(ui.texts(), QStringList{c.shown});
            EXPECT_EQ(ui.messages().value(0).kind, qv::ui::MsgKind::Error);
            EXPECT_EQ(QApplication::focusWidget(), edit) << "the focus stays";
            EXPECT_EQ(edit->text(), c.typed) << "the text stays as typed";
            // A refused text never reaches the record: the field stays null.
            EXPECT_TRUE(w.bounds.isNull(c.field));
            // A command that posts now is stopped with the same box: nothing runs without
            // the bound the user typed.
            EXPECT_FALSE(w.bounds.post());
            EXPECT_EQ(ui.texts(), QStringList({c.shown, c.shown}));
            EXPECT_EQ(edit->text(), c.typed);
            EXPECT_TRUE(fx.rows(name, {c.field}).value(0).value(0).isNull());
            // Emptied, it may be left.
            w.bounds.cancel();
            w.typeAndLeave(edit, "");
            EXPECT_EQ(ui.texts().size(), 2);
            EXPECT_NE(QApplication::focusWidget(), edit);
        }
    }
}

TEST_F(ControlsTest, RefusalBoxTakingTheFocusIsNoSecondLeaving) {
    qv::ui::ScriptedUi ui;
    BoundWindow w(fx, "BOUNDS.DB");
    // The box takes the focus as a box on the screen does, then is answered.
    ui.answerWith([&](const qv::ui::MessageRequest&) {
        w.next->setFocus(Qt::OtherFocusReason);
        return qv::ui::MsgResult::Ok;
    });
    w.typeAndLeave(w.size, "x1");
    EXPECT_EQ(ui.texts(), QStringList{"'x1' is not a valid integer value."});
    EXPECT_EQ(QApplication::focusWidget(), w.size);

    // Enter in a refused text gives the box too and goes no further.
    QTest::keyClick(w.size, Qt::Key_Return);
    // Return raises the same box once more and neither moves the focus nor changes the text.
    EXPECT_EQ(ui.texts().size(), 2);
    EXPECT_EQ(QApplication::focusWidget(), w.size);
    EXPECT_EQ(w.size->text(), "x1");
}

TEST_F(ControlsTest, EditAndMemoOverATextFieldTakeNoMoreThanItHolds) {
    qv::ui::ScriptedUi ui;
    BoundWindow w(fx, "BOUNDS.DB"); // "Caption" A10
    // Caption is A10, so of the 15 typed characters only the first 10 are kept.
    w.typeAndLeave(w.caption, "abcdefghijKLMNO");
    EXPECT_EQ(w.caption->text(), "abcdefghij");

    w.memo->setFocus();
    w.memo->moveCursor(QTextCursor::End);
    QTest::keyClicks(w.memo, "XYZ");
    EXPECT_EQ(w.memo->toPlainText(), "abcdefghij") << "a full field takes no more keys";

    w.memo->selectAll();
    QTest::keyClicks(w.memo, "12345");
    QGuiApplication::clipboard()->setText("pasted text too long");
    QTest::keyClick(w.memo, Qt::Key_V, Qt::ControlModifier);
    // "12345" leaves room for five more characters, so only "paste" of the pasted text goes in.
    EXPECT_EQ(w.memo->toPlainText(), "12345paste");
    w.memo->moveCursor(QTextCursor::Start);
    QTest::keyClicks(w.memo, "!");
    EXPECT_EQ(w.memo->toPlainText(), "12345paste") << "nor in the middle of the text";

    // Moving the focus away hands the memo's text over before the post stores it.
    w.next->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(w.bounds.post());
    EXPECT_EQ(fx.rows("BOUNDS.DB", {"Caption"}), QList<QVariantList>({{"12345paste"}}));
    EXPECT_TRUE(ui.texts().isEmpty());
}

// A table whose key the user cannot type takes no typing while it is empty: no record is begun,
// whatever the control. Where user inserts are allowed, typing begins a record as before; a
// detail whose master shows no record takes no typing either.
TEST_F(ControlsTest, AnEmptyTableWhoseKeyIsNotTypedTakesNoTyping) {
    // Caves sorts before the other albums and has no images, so finding it leaves images and cats
    // empty.
    fx.addAlbum("C1", "Caves"); // no images
    const struct {
        const char* name;
        Dataset* dataset;
        const char* field;
        bool userInserts;
        bool begins;
    } cases[] = {
        {"images, inserts off", &images, "Caption", false, false},
        {"images, inserts on", &images, "Caption", true, true},
        {"categories of no image", &cats, "Category", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(albums.findKey({"Caves"}));
        ASSERT_TRUE(c.dataset->isEmpty());
        // Each case sets its own flags on its dataset before anything is typed.
        c.dataset->setUserInserts(c.userInserts);
        c.dataset->setAutoEdit(true);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto& edit = *new DbLineEdit(&window);
        edit.setField(c.dataset, c.field);
        // The check box stays bound to images in every case, even when the edit is bound to cats.
        auto& box = *new DbCheckBox({}, &window);
        box.setField(&images, "Copyright Restricted");
        layout->addWidget(&edit);
        layout->addWidget(&box);
        window.show();
        edit.setFocus();
        QTest::keyClicks(&edit, "Grotto");
        EXPECT_EQ(edit.text(), c.begins ? "Grotto" : "");
        EXPECT_EQ(c.dataset->state(), c.begins ? State::Insert : State::Browse);
        if (c.begins) {
            c.dataset->cancel();
            continue;
        }
        if (c.dataset == &images) {
            // x 5 lands at the left edge of the box, on its indicator, so the click is a real
            // toggle attempt that must change nothing.
            QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(5, box.height() / 2));
            EXPECT_FALSE(box.isChecked());
        }
        // Moving the focus is a leaving; it must not hand the edit's empty text over or begin a
        // record.
        box.setFocus(); // leaving the edit hands nothing over
        EXPECT_EQ(c.dataset->state(), State::Browse);
        EXPECT_TRUE(c.dataset->isEmpty());
    }
    images.setUserInserts(true);
    // Neither table may have gained a row for C1 from any of the cases.
    EXPECT_EQ(fx.rows("IMAGES.DB", {"Album ID"}).count(QVariantList({"C1"})), 0);
    EXPECT_TRUE(fx.rows("CATS.DB", {"Album ID"}).isEmpty());
}
