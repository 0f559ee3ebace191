// The image and album operations as units of work: a failure of the store at any step of a
// command shows the command's message and leaves the whole catalogue as it was; albums whose
// row says their picture table was never made keep the pictures the table holds; moving within
// an album follows the walk by positions exactly.
#include "opsfixture.h"

#include "core/catalogueunits.h"
#include "main/imageops.h"
#include "main/imagepositions.h"
#include "platform/startup/startup.h"
#include "support/catalogueunitsguard.h"
#include "support/fixturecopy.h"
#include "support/unitfaults.h"

#include <functional>
#include <map>
#include <optional>
#include <tuple>

using namespace opstest;
using qv::ui::MsgKind;
using qv::ui::MsgResult;

namespace {

const bool inMemory = qv::test::temporaryFilesInMemory();

const QString Album = QStringLiteral("AAAAAACA"); // HOLIDAY: its table made, five images
const QString Other = QStringLiteral("AAAAAADA"); // WORK: no table yet, empty
const QString Pool = ImagePoolAlbumId;
const QString PoolTable = QStringLiteral("C:\\PROG\\AAAAAAAA.DB");

// Agrees to every question except the offer to try making a picture table again.
MsgResult agree(const qv::ui::MessageRequest& request) {
    if (request.text.startsWith(QStringLiteral("Cannot create the Album table.")))
        return MsgResult::No;
    switch (request.buttons) {
    case qv::ui::YesNo:
        return MsgResult::Yes;
    case qv::ui::OkCancel:
        return MsgResult::Ok;
    default:
        return MsgResult::Ok;
    }
}

// The fixture catalogue: every table of the catalogue with rows in it, images embedded, with a
// substitute and by reference, tag rows, categories, set rows and saved criteria.
void fillCatalogue(Catalogue& cat) {
    cat.addAlbum(Album, QStringLiteral("HOLIDAY"), Catalogue::albumDir(), QStringLiteral("PHOTOS"),
                 true);
    cat.addAlbum(Other, QStringLiteral("WORK"), Catalogue::albumDir(), QStringLiteral("PHOTOS"),
                 false);
    cat.writeDriveFile(QStringLiteral("D:\\OTHER\\A.BMP"), "file");
    for (int n = 1; n <= 4; ++n)
        cat.addEmbedded(Album, n, n, QByteArray("holiday") + QByteArray::number(n));
    Catalogue::addPictureRow(Catalogue::pictureTable(Album), 2, PictureTypeSubst, "sub2");
    cat.addReference(Album, 5, 5, QStringLiteral("D:\\OTHER\\A.BMP"), "sub5");
    for (int n = 1; n <= 3; ++n)
        cat.addEmbedded(Pool, n, n, QByteArray("pool") + QByteArray::number(n));
    for (const auto& [album, n, p] :
         {std::tuple{Album, 2, 2}, std::tuple{Album, 3, 3}, std::tuple{Album, 5, 5},
          std::tuple{Pool, 1, 1}, std::tuple{Pool, 3, 3}})
        Catalogue::tag(album, n, p);
    Catalogue::addCategory(Album, 2, QStringLiteral("SEA"));
    Catalogue::addCategory(Album, 2, QStringLiteral("SKY"));
    Catalogue::addCategory(Album, 3, QStringLiteral("SEA"));
    Catalogue::addCategory(Pool, 1, QStringLiteral("SKY"));
    Catalogue::addSetMember(1, Album, 2);
    Catalogue::addSetMember(2, Album, 5);
    Catalogue::addSetMember(1, Pool, 1);
    Catalogue::addCriteriaAlbum(alias(CAlbumTableName), 1, Album, QStringLiteral("HOLIDAY"));
    Catalogue::addCriteriaAlbum(Catalogue::workDir() + QAlbumTableName, 0, Album,
                                QStringLiteral("HOLIDAY"));
}

// Every table and file on drives C and D, named relative to their drive's root.
qv::test::CatalogueState snapshot() {
    // The drive map refuses the native paths the snapshot walks; they are read as they are.
    qv::db::setPathTranslator([](const QString& path) { return path; });
    const qv::test::CatalogueState state = qv::test::catalogueState(
        {qv::win::driveRoot(QLatin1Char('C')), qv::win::driveRoot(QLatin1Char('D'))});
    qv::attachDriveMap();
    return state;
}

// The media check reads the media label and goes on without it when VOLLABEL.DB cannot be
// read: a failure there is no failure of the command.
const QString MediaLabelNotice =
    QStringLiteral("Cannot initialise the table VOLLABEL.DB.  Process will continue");

struct FaultCase {
    const char* name;
    QString album;            // the window's album
    std::optional<int> image; // its current image
    std::function<void(RecordingWindow&)> run;
    QStringList messages; // the command's own failure texts besides the store's report
    std::function<void()> prepare = {}; // changes to the fixture catalogue, when any
    int every = 1;                      // beneath the engine: the calls stepped over
};

void PrintTo(const FaultCase& c, std::ostream* out) {
    *out << c.name;
}

// The errors a run showed: error boxes and the offer to try making a picture table again.
QStringList errorsShown(const qv::ui::ScriptedUi& ui) {
    QStringList errors;
    for (const qv::ui::MessageRequest& m : ui.messages())
        if (m.kind == MsgKind::Error ||
            m.text.startsWith(QStringLiteral("Cannot create the Album")))
            errors << m.text;
    return errors;
}

void operation(int code, RecordingWindow& window) {
    ImageOperation(window, code, true);
}

const QString NoTableRetry = QStringLiteral("Cannot create the Album table.\r\nPlease check that "
                                            "the destination drive/volume \r\nis ready.\r\n\r\nDo "
                                            "you wish to try again?");

std::vector<FaultCase> faultCases() {
    using namespace std::placeholders;
    const QStringList moveOne{QStringLiteral("Cannot initialise the Album."),
                              QStringLiteral("Cannot initialise the Album to move to."),
                              QStringLiteral("Cannot initialise information for move."),
                              QStringLiteral("Cannot initialise the table IMGSETS.DB."),
                              NoTableRetry};
    const QStringList moveTagged{QStringLiteral("Cannot initialise the table TAGGED.DB."),
                                 QStringLiteral("Cannot initialise the table LKALBUM.DB."),
                                 QStringLiteral("Cannot initialise the Album."),
                                 QStringLiteral("Cannot initialise the destination Album."),
                                 QStringLiteral("Cannot initialise cursor to image information "
                                                "table."),
                                 QStringLiteral("Cannot initialise cursor to categories table."),
                                 QStringLiteral("Cannot create TCursor to image sets."),
                                 NoTableRetry};
    std::vector<FaultCase> cases = {
        {"MoveOneIntoAnAlbumWithoutTable", Pool, 1,
         [](RecordingWindow& w) {
             w.albumAnswer = Other;
             operation(OpMoveToAlbum, w);
         },
         moveOne},
        {"MoveOneToThePool", Album, 2, std::bind(operation, OpMoveToImagePool, _1), moveOne},
        {"MoveOneReferenceToThePool", Album, 5, std::bind(operation, OpMoveToImagePool, _1),
         moveOne},
        {"MoveTaggedToThePool", Album, 1, std::bind(operation, OpMoveTaggedToImagePool, _1),
         moveTagged},
        {"MoveTaggedIntoAnAlbumWithoutTable", Pool, 1,
         [](RecordingWindow& w) {
             w.albumAnswer = Other;
             operation(OpMoveTaggedToAlbum, w);
         },
         moveTagged},
        {"DeleteAlbum",
         Album,
         1,
         std::bind(operation, OpDeleteAlbum, _1),
         {QStringLiteral("Cannot delete the table."),
          QStringLiteral("Cannot delete images from Image Set.")}},
        {"DeleteImage",
         Album,
         2,
         std::bind(operation, OpDeleteImage, _1),
         {QStringLiteral("Cannot initialise the Album."),
          QStringLiteral("Cannot delete image from Image Set.")}},
        {"DeleteTheLastImageOfTheAlbum",
         Pool,
         2,
         std::bind(operation, OpDeleteImage, _1),
         {QStringLiteral("Cannot initialise the Album."),
          QStringLiteral("Cannot delete image from Image Set.")},
         [] {
             for (int n : {1, 3}) {
                 RecordingWindow w(Pool, n);
                 ImageOperation(w, OpDeleteImage, false);
             }
         }},
        {"DeleteTaggedImages",
         Album,
         1,
         [](RecordingWindow& w) { DeleteTaggedImages(w); },
         {QStringLiteral("Cannot initialise the Album."),
          QStringLiteral("Cannot delete image from Image Set.")}},
        {"EmptyAlbum",
         Album,
         1,
         std::bind(operation, OpEmptyAlbum, _1),
         {QStringLiteral("Cannot delete images from Image Set."), NoTableRetry}},
        {"MoveAlbum",
         Album,
         1,
         [](RecordingWindow& w) {
             w.directoryAnswer = QStringLiteral("D:\\OTHER");
             operation(OpMoveAlbum, w);
         },
         {}},
        {"MoveWithinAlbumToTheFront",
         Album,
         1,
         [](RecordingWindow& w) {
             MoveImageWithinAlbum({alias(FotoInfoTableName),
                                   Catalogue::workDir() + QStringLiteral("TAGGED.DB"), w.AlbumID},
                                  5, 1);
         },
         {}},
        {"MoveWithinAlbumToTheBack",
         Album,
         1,
         [](RecordingWindow& w) {
             MoveImageWithinAlbum({alias(FotoInfoTableName),
                                   Catalogue::workDir() + QStringLiteral("TAGGED.DB"), w.AlbumID},
                                  2, 4);
         },
         {}},
    };
    // Beneath the engine the longer commands step over calls (a few hundred each) so that each
    // takes some forty runs failing and forty killed.
    const std::map<std::string, int> every = {{"MoveOneIntoAnAlbumWithoutTable", 7},
                                              {"MoveOneToThePool", 6},
                                              {"MoveOneReferenceToThePool", 4},
                                              {"MoveTaggedToThePool", 16},
                                              {"MoveTaggedIntoAnAlbumWithoutTable", 16},
                                              {"DeleteAlbum", 7},
                                              {"DeleteImage", 6},
                                              {"DeleteTheLastImageOfTheAlbum", 6},
                                              {"DeleteTaggedImages", 14},
                                              {"EmptyAlbum", 6},
                                              {"MoveAlbum", 3},
                                              {"MoveWithinAlbumToTheFront", 3},
                                              {"MoveWithinAlbumToTheBack", 3}};
    for (FaultCase& c : cases)
        c.every = every.at(c.name);
    return cases;
}

class ImageOpsFaults : public ::testing::TestWithParam<FaultCase> {};

// Every step of the command fails in turn: each failed run shows the command's message (or the
// store's report, which names the table) as its last box and leaves every table and file of the
// catalogue as before; the run that meets no failure changes the catalogue without a message.
TEST_P(ImageOpsFaults, AFailureAtAnyStepShowsItsMessageAndKeepsTheCatalogue) {
    const FaultCase& c = GetParam();
    std::optional<Catalogue> cat;
    const auto build = [&] {
        cat.reset();
        cat.emplace();
        fillCatalogue(*cat);
        if (c.prepare)
            c.prepare();
    };
    build();
    qv::ui::ScriptedUi ui;
    const qv::test::CatalogueState before = snapshot();
    // A command that moves or deletes images one by one may stop between two of them.
    QList<qv::test::CatalogueState> between;
    {
        qv::db::unitwork::setCommitHook([&] { between << snapshot(); });
        while (ui.pendingAnswers() < 8)
            ui.answerWith(agree);
        RecordingWindow window(c.album, c.image);
        c.run(window);
        qv::db::unitwork::setCommitHook({});
        build();
        ui.clear();
    }

    // A run that went on past a tolerated failure changed the catalogue: the next run starts
    // from a new copy of the fixture, with the failure injected at its own step.
    bool rebuild = false;
    int nextStep = 1;
    auto run = [&] {
        if (rebuild) {
            qv::db::injectFault(0);
            build();
            qv::db::injectFault(nextStep);
            rebuild = false;
        }
        ui.clear();
        while (ui.pendingAnswers() < 8)
            ui.answerWith(agree);
        RecordingWindow window(c.album, c.image);
        c.run(window);
    };
    const int steps = qv::test::forEachFault(run, [&](int step) {
        nextStep = step + 1;
        QStringList errors;
        for (const qv::ui::MessageRequest& m : ui.messages())
            if (m.kind == MsgKind::Error || m.text == NoTableRetry)
                errors << m.text;
        const qv::test::CatalogueState after = snapshot();
        if (errors == QStringList{MediaLabelNotice} && after != before) {
            rebuild = true;
            return;
        }
        EXPECT_TRUE(after == before || between.contains(after)) << "step " << step << "\n" << after;
        ASSERT_FALSE(errors.isEmpty()) << "no message at step " << step;
        if (after != before)
            rebuild = true;
        const QString& last = errors.last();
        EXPECT_TRUE(last.startsWith(QStringLiteral("Disk full.")) || c.messages.contains(last))
            << "step " << step << ": " << last.toStdString();
    });
    EXPECT_GT(steps, 2);
    // The command ran whole at last: it changed the catalogue and reported no failure.
    EXPECT_NE(snapshot(), before);
    for (const qv::ui::MessageRequest& m : ui.messages())
        EXPECT_NE(m.kind, MsgKind::Error) << m.text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Commands, ImageOpsFaults, ::testing::ValuesIn(faultCases()),
                         [](const ::testing::TestParamInfo<FaultCase>& info) {
                             return std::string(info.param.name);
                         });

// The same commands from beneath the engine: a full disk or a failing medium at each file call
// of the command (or each every-th, as the case's name says), or a kill there, with the units'
// commit record in the program directory. After the next start every table is whole, nothing
// is left over, the catalogue is as before, as after or between two images of a run that goes
// image by image, and a failure was reported exactly when the command did not end whole.
class ImageOpsBeneath : public ::testing::TestWithParam<FaultCase> {};

TEST_P(ImageOpsBeneath, EachCallFailingOrKilledLeavesTheCatalogueWhole) {
    const FaultCase& c = GetParam();
    Catalogue cat;
    fillCatalogue(cat);
    if (c.prepare)
        c.prepare();
    const qv::test::CatalogueUnits units(Catalogue::programDir());
    const QStringList folders{qv::win::driveRoot(QLatin1Char('C')),
                              qv::win::driveRoot(QLatin1Char('D'))};
    qv::test::DirectoryCopy fixture(folders);
    qv::ui::ScriptedUi ui;
    qv::test::Beneath b;
    b.folders = folders;
    b.restore = [&] {
        qv::db::closeUnitConnection();
        fixture.restore();
    };
    b.state = snapshot;
    b.command = [&] {
        ui.clear();
        while (ui.pendingAnswers() < 8)
            ui.answerWith(agree);
        RecordingWindow window(c.album, c.image);
        c.run(window);
    };
    // The media check goes on without the media label when VOLLABEL.DB cannot be read.
    b.failures = [&] {
        QStringList errors = errorsShown(ui);
        errors.removeAll(MediaLabelNotice);
        return errors;
    };
    b.every = c.every;
    // A command of one unit that fails has lost nothing.
    b.claimsAChange = {QStringLiteral("Image lost from all Image Sets.")};
    qv::test::expectWholeFromBeneath(c.name, b);
    qv::db::closeUnitConnection();
}

INSTANTIATE_TEST_SUITE_P(Commands, ImageOpsBeneath, ::testing::ValuesIn(faultCases()),
                         [](const ::testing::TestParamInfo<FaultCase>& info) {
                             std::string name = info.param.name;
                             if (info.param.every > 1)
                                 name += "_every" + std::to_string(info.param.every);
                             return name;
                         });

// --- the albums' folder away at the next start ---------------------------------------------------

// The commands whose units make, change or remove a table in the albums' folder: a move into
// an album that has no picture table yet (one image, and the tagged ones), a move into an
// album whose table is there, a move out of an album's table, and the deletion of an album.
std::vector<FaultCase> awayCases() {
    std::vector<FaultCase> cases;
    for (const FaultCase& c : faultCases()) {
        const std::string name = c.name;
        if (name == "MoveOneIntoAnAlbumWithoutTable" || name == "MoveOneToThePool" ||
            name == "DeleteAlbum" || name == "MoveTaggedIntoAnAlbumWithoutTable")
            cases.push_back(c);
    }
    FaultCase into = cases.front();
    into.name = "MoveOneIntoAnAlbumWithTable";
    into.run = [](RecordingWindow& w) {
        w.albumAnswer = Album;
        operation(OpMoveToAlbum, w);
    };
    cases.push_back(into);
    return cases;
}

// How the albums' disk is away at a start: its folder gone (a disk whose folder is not there),
// or an empty folder in its place (a mount point without its disk, a share not mounted).
enum class Away { FolderGone, EmptyFolder };

void PrintTo(Away away, std::ostream* out) {
    *out << (away == Away::FolderGone ? "its folder gone" : "an empty folder in its place");
}

class ImageOpsAlbumsAway : public ::testing::TestWithParam<std::tuple<FaultCase, Away>> {
protected:
    void SetUp() override {
        fillCatalogue(cat);
        UseCatalogueUnits(Catalogue::programDir());
        folders = {qv::win::driveRoot(QLatin1Char('C')), qv::win::driveRoot(QLatin1Char('D'))};
        albums = qv::win::driveRoot(QLatin1Char('D')) + QStringLiteral("/ALBUMS");
        units = qv::win::driveRoot(QLatin1Char('C')) + QStringLiteral("/PROG/QVUNITS");
        fixture.emplace(folders);
    }
    void TearDown() override { qv::db::closeUnitConnection(); }

    const FaultCase& command() const { return std::get<0>(GetParam()); }
    void restore(const qv::test::DirectoryCopy& copy) {
        qv::db::closeUnitConnection();
        copy.restore();
    }
    void run() {
        ui.clear();
        while (ui.pendingAnswers() < 8)
            ui.answerWith(agree);
        RecordingWindow window(command().album, command().image);
        command().run(window);
    }
    void away() {
        ASSERT_TRUE(QDir().rename(albums, albums + QStringLiteral(".away")));
        if (std::get<1>(GetParam()) == Away::EmptyFolder)
            ASSERT_TRUE(QDir().mkdir(albums));
    }
    void back() {
        if (std::get<1>(GetParam()) == Away::EmptyFolder)
            ASSERT_TRUE(QDir().rmdir(albums)) << "the empty folder was written to";
        ASSERT_TRUE(QDir().rename(albums + QStringLiteral(".away"), albums));
    }
    // Every table of the catalogue on the drive, read through the store.
    static void readTablesOn(QChar drive) {
        QDirIterator it(qv::win::driveRoot(drive), {QStringLiteral("*.DB")},
                        QDir::Files | QDir::CaseSensitive, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString table = qv::win::toDrivePath(it.next());
            try {
                qv::db::Cursor(table).recordCount();
            } catch (const qv::db::DbError&) {
            }
        }
    }
    bool unitWaits() const {
        return !QDir(units).entryList({QStringLiteral("unit-*.rec")}, QDir::Files).isEmpty();
    }
    // After the next start with the folder there: every table whole, nothing left over, the
    // catalogue as before the command, as after it or between two of its units (the tagged
    // images move one by one); true for after.
    bool settledWhole(const std::string& where) {
        qv::test::nextStart();
        EXPECT_EQ(qv::test::damagedTables(folders), QStringList()) << where;
        EXPECT_EQ(qv::test::leftovers(folders), QStringList()) << where;
        const qv::test::CatalogueState now = snapshot();
        EXPECT_TRUE(now == before || now == after || between.contains(now)) << where << "\n" << now;
        return now == after;
    }

    Catalogue cat;
    qv::ui::ScriptedUi ui;
    QStringList folders;
    QString albums, units;
    std::optional<qv::test::DirectoryCopy> fixture;
    qv::test::CatalogueState before, after;
    QList<qv::test::CatalogueState> between;
};

// Killed at each call, the albums' disk away while the next start runs (its folder gone, or an
// empty folder where it was), then back for a start after it: the unit is neither dropped nor
// half undone while the disk is away (the album tables it has still to change are refused, the
// folder named, and nothing is written into an empty folder standing in for it), and the
// catalogue ends exactly as before the command or as after it, with no journal or stray table.
// The start itself killed at each of its calls, with the disk away and with it back, where the
// unit has most to put right (its last kill point before the commit and its first after it),
// leaves it so too.
TEST_P(ImageOpsAlbumsAway, AKillWithTheAlbumsDiskAwayLeavesTheCatalogueWhole) {
    const FaultCase& c = command();
    before = snapshot();
    qv::db::unitwork::setCommitHook([this] { between << snapshot(); });
    run();
    qv::db::unitwork::setCommitHook({});
    qv::test::nextStart();
    after = snapshot();
    ASSERT_NE(after, before);
    restore(*fixture);
    const long calls = qv::test::callsOf(folders, [this] { run(); });
    ASSERT_GT(calls, 20);
    // With the folder gone the command's calls are stepped over as its walk beneath the engine
    // does; with an empty folder in its place each call is killed. The start's each.
    const long every = std::get<1>(GetParam()) == Away::EmptyFolder ? 1 : c.every;
    const std::string name = c.name;
    const QString waitedTable = Catalogue::pictureTable(
        name == "MoveOneIntoAnAlbumWithoutTable" || name == "MoveTaggedIntoAnAlbumWithoutTable"
            ? Other
            : Album);
    long lastBefore = 0, firstAfter = 0;
    int waited = 0;
    for (long n = 1; n <= calls; n += every) {
        const std::string where = name + ", killed at call " + std::to_string(n);
        restore(*fixture);
        ASSERT_TRUE(qv::test::runKilledAt(folders, n, [this] { run(); })) << where;
        away();
        qv::test::nextStart();
        // The program reads the catalogue's own tables while the albums' disk is away: the
        // engine rolls back each that the unit had begun to change.
        readTablesOn(QLatin1Char('C'));
        const bool waits = unitWaits();
        if (waits) {
            ++waited;
            const QStringList needed = qv::db::unitsWaitFor(waitedTable);
            EXPECT_EQ(needed, QStringList{Catalogue::albumDir()}) << where;
        }
        back();
        const bool kept = settledWhole(where);
        if (waits && !kept)
            lastBefore = n;
        if (waits && kept && firstAfter == 0)
            firstAfter = n;
    }
    EXPECT_GT(waited, 0) << name;
    ASSERT_GT(lastBefore, 0) << name;
    ASSERT_GT(firstAfter, 0) << name;

    for (const long n : {lastBefore, firstAfter}) {
        restore(*fixture);
        ASSERT_TRUE(qv::test::runKilledAt(folders, n, [this] { run(); }));
        const qv::test::DirectoryCopy cutOff(folders);
        for (const bool diskBack : {false, true}) {
            restore(cutOff);
            if (!diskBack)
                away();
            const long startCalls = qv::test::callsOf(folders, [] { qv::test::nextStart(); });
            if (!diskBack)
                back();
            // Each call of a start with the disk away; every other with it back.
            for (long m = 1; m <= startCalls; m += diskBack ? 2 : 1) {
                const std::string where = name + ", killed at call " + std::to_string(n) +
                                          ", the start killed at call " + std::to_string(m) +
                                          (diskBack ? " (disk back)" : " (disk away)");
                restore(cutOff);
                if (!diskBack)
                    away();
                ASSERT_TRUE(qv::test::runKilledAt(folders, m, [] { qv::test::nextStart(); }))
                    << where;
                if (!diskBack)
                    back();
                settledWhole(where);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, ImageOpsAlbumsAway,
                         ::testing::Combine(::testing::ValuesIn(awayCases()),
                                            ::testing::Values(Away::FolderGone, Away::EmptyFolder)),
                         [](const ::testing::TestParamInfo<std::tuple<FaultCase, Away>>& info) {
                             const FaultCase& c = std::get<0>(info.param);
                             return std::string(c.name) +
                                    (std::get<1>(info.param) == Away::FolderGone
                                         ? "_FolderGone_every" + std::to_string(c.every)
                                         : std::string("_EmptyFolder"));
                         });

// --- an album list restored from an older copy ---------------------------------------------------

// WORK's row says its picture table was never made, but the table is there with the pictures
// of WORK's two images. Moving an image in keeps them and numbers the newcomer after them;
// emptying the album empties the table, so that the next image, numbered 1 again, finds no
// picture of the old image 1. Either way the row then records the table as made.
TEST(ImageOpsRestoredAlbumList, ATableThatHoldsPicturesIsKeptAndRecordedAsMade) {
    for (const bool empty : {false, true}) {
        SCOPED_TRACE(empty ? "empty, then move in" : "move in");
        Catalogue cat;
        qv::ui::ScriptedUi ui;
        cat.addAlbum(Other, QStringLiteral("WORK"), Catalogue::albumDir(), QStringLiteral("PHOTOS"),
                     true);
        cat.addEmbedded(Other, 1, 1, "work1");
        cat.addEmbedded(Other, 2, 2, "work2");
        Catalogue::setAlbumField(Other, QStringLiteral("Table Created"), false);
        cat.addEmbedded(Pool, 7, 1, "pooled");

        if (empty) {
            RecordingWindow window(Other, 1);
            ui.answer(MsgResult::Yes);
            ImageOperation(window, OpEmptyAlbum, true);
            EXPECT_TRUE(Catalogue::pictureRows(Catalogue::pictureTable(Other)).isEmpty());
            EXPECT_TRUE(Catalogue::albumField(Other, QStringLiteral("Table Created")).toBool());
        }
        RecordingWindow window(Pool, 7);
        window.albumAnswer = Other;
        ImageOperation(window, OpMoveToAlbum, true);

        EXPECT_EQ(ui.messages().size(), empty ? 1 : 0);
        EXPECT_TRUE(Catalogue::albumField(Other, QStringLiteral("Table Created")).toBool());
        if (empty) {
            EXPECT_EQ(Catalogue::images(Other), (QList<Key>{{1, 1}}));
            EXPECT_EQ(Catalogue::pictureRows(Catalogue::pictureTable(Other)),
                      QStringList{"1:IMAGE=pooled"});
        } else {
            EXPECT_EQ(Catalogue::images(Other), (QList<Key>{{1, 1}, {2, 2}, {3, 3}}));
            EXPECT_EQ(Catalogue::pictureRows(Catalogue::pictureTable(Other)),
                      (QStringList{"1:IMAGE=work1", "2:IMAGE=work2", "3:IMAGE=pooled"}));
        }
    }
}

// Emptying an album whose table is held open elsewhere (another user browsing it) fails as a
// whole: the images, their rows and their pictures all stay.
TEST(ImageOpsEmptyAlbum, ATableThatCannotBeEmptiedKeepsTheAlbumWhole) {
    Catalogue cat;
    fillCatalogue(cat);
    qv::ui::ScriptedUi ui;
    const qv::test::CatalogueState before = snapshot();
    {
        qv::db::Cursor held(Catalogue::pictureTable(Album), QString(), qv::db::OpenMode::Exclusive);
        RecordingWindow window(Album, 1);
        ui.answer(MsgResult::Yes);
        ImageOperation(window, OpEmptyAlbum, true);
    }
    EXPECT_EQ(snapshot(), before);
    ASSERT_EQ(ui.messages().size(), 2);
    EXPECT_EQ(ui.messages()[1].kind, MsgKind::Error);
}

// Emptying an album gives the picture table's pages back: the file shrinks to an empty table's
// size, not only at the next pack.
TEST(ImageOpsEmptyAlbum, ThePictureTableShrinksWhenTheAlbumIsEmptied) {
    Catalogue cat;
    qv::ui::ScriptedUi ui;
    cat.addAlbum(Album, QStringLiteral("HOLIDAY"), Catalogue::albumDir(), QStringLiteral("PHOTOS"),
                 true);
    for (int n = 1; n <= 20; ++n)
        cat.addEmbedded(Album, n, n, QByteArray(400 * 1024, char('a' + n)));
    const QFileInfo file(cat.native(Catalogue::pictureTable(Album)));
    ASSERT_GT(file.size(), 20 * 400 * 1024);
    RecordingWindow window(Album, 1);
    ui.answer(MsgResult::Yes);
    ImageOperation(window, OpEmptyAlbum, true);
    EXPECT_EQ(ui.messages().size(), 1); // the question only
    EXPECT_TRUE(Catalogue::images(Album).isEmpty());
    EXPECT_TRUE(Catalogue::pictureRows(Catalogue::pictureTable(Album)).isEmpty());
    EXPECT_LT(QFileInfo(file.filePath()).size(), 64 * 1024);
}

// --- moving within an album ----------------------------------------------------------------------

using PositionMap = QList<Key>; // (picture number, position) in position order

struct WithinCase {
    const char* name;
    PositionMap images;
    QList<int> tagged; // picture numbers with a tag row at their image's position
    int from;
    int to;
    PositionMap after;
};

// The walk by positions: the image at S (the first there) parks, each position between gives
// up its first image to its neighbour, a position no image holds is skipped, the parked image
// lands on T; tag rows follow their images.
TEST(ImageOpsWithinAlbum, FollowsTheWalkByPositions) {
    const WithinCase cases[] = {
        {"last to first",
         {{1, 1}, {2, 2}, {3, 3}, {4, 4}},
         {1, 4},
         4,
         1,
         {{4, 1}, {1, 2}, {2, 3}, {3, 4}}},
        {"first to last",
         {{1, 1}, {2, 2}, {3, 3}, {4, 4}},
         {1, 2, 3, 4},
         1,
         4,
         {{2, 1}, {3, 2}, {4, 3}, {1, 4}}},
        {"middle down",
         {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}},
         {3},
         2,
         4,
         {{1, 1}, {3, 2}, {4, 3}, {2, 4}, {5, 5}}},
        {"over a gap",
         {{1, 1}, {2, 2}, {4, 4}, {5, 5}},
         {5},
         5,
         1,
         {{5, 1}, {1, 2}, {2, 3}, {4, 5}}},
        // Two images share position 2: only the first (lower number) of them moves on.
        {"a shared position",
         {{1, 1}, {2, 2}, {3, 2}, {4, 3}},
         {},
         3,
         1,
         {{4, 1}, {1, 2}, {3, 2}, {2, 3}}},
        {"onto itself", {{1, 1}, {2, 2}}, {1}, 2, 2, {{1, 1}, {2, 2}}},
        {"from an empty position", {{1, 1}, {2, 3}}, {2}, 2, 1, {{1, 1}, {2, 3}}},
    };
    for (const WithinCase& c : cases) {
        SCOPED_TRACE(c.name);
        Catalogue cat;
        qv::ui::ScriptedUi ui;
        cat.addAlbum(Album, QStringLiteral("HOLIDAY"), Catalogue::albumDir(),
                     QStringLiteral("PHOTOS"), true);
        cat.addEmbedded(Pool, 1, 2);
        Catalogue::tag(Pool, 1, 2); // another album's row stays where it is
        for (const auto& [n, p] : c.images)
            cat.addEmbedded(Album, n, p);
        for (const auto& [n, p] : c.images)
            if (c.tagged.contains(n))
                Catalogue::tag(Album, n, p);

        EXPECT_TRUE(MoveImageWithinAlbum(
            {alias(FotoInfoTableName), Catalogue::workDir() + QStringLiteral("TAGGED.DB"), Album},
            c.from, c.to));
        EXPECT_TRUE(ui.messages().isEmpty());
        EXPECT_EQ(Catalogue::images(Album), c.after);
        QStringList tags{QStringLiteral("AAAAAAAA/1/2")};
        for (const auto& [n, p] : c.after)
            if (c.tagged.contains(n))
                tags << QStringLiteral("%1/%2/%3").arg(Album).arg(n).arg(p);
        QStringList expectedTags = tags;
        expectedTags.sort();
        QStringList actualTags = Catalogue::tags();
        actualTags.sort();
        EXPECT_EQ(actualTags, expectedTags);
        EXPECT_EQ(Catalogue::images(Pool), (QList<Key>{{1, 2}}));
    }
}

} // namespace
