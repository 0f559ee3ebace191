#include "main/queryform.h"

#include "core/fieldnames.h"
#include "main/mainform.h"
#include "main/selection.h"

#include "core/catalogtables.h"
#include "core/imageformats.h"
#include "main/texts.h"
#include "platform/db/cursor.h"
#include "platform/db/dberror.h"
#include "platform/db/tables.h"
#include "platform/ui/frame.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/windowsetup.h"

#include <QAction>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

// The text each lookup field last displayed, stored by its display callback. Its validator passes
// text equal to it without a lookup, so a value shown and left unchanged is accepted at once.
QString LastAlbumText;
QString LastCategoryText;
QString LastImageTypeText;
QString LastCopyrightText;

namespace {

// The database alias through which the lookup lists open.
const QString Alias = QStringLiteral("QUORVELLA");

// The criteria tables in the order the window copies their templates, with the message of a
// failed copy.
struct CriteriaTemplate {
    const char* stem;
    QString (*copyFailure)();
};
// Stems carry no extension: PrepareQueryTables checks "stem.DB" in the work directory and hands
// the bare stems to CopyQueryTable. The position table's message comes from a shared text
// function, the others from lambdas.
const CriteriaTemplate Templates[] = {
    {"QALBUM", [] { return QStringLiteral("Cannot copy the Album Query table."); }},
    {"QPOSITN", PositionQueryNotCopiedText},
    {"QCATEGOR", [] { return QStringLiteral("Cannot copy the Category Query table."); }},
    {"QFOTOINF", [] { return QStringLiteral("Cannot copy the Photo-Info Query table."); }},
    {"QIMGTYPE", [] { return QStringLiteral("Cannot copy the Image Type Query table."); }},
    {"QCOPY", [] { return QStringLiteral("Cannot copy the Copyright Query table."); }},
};

// No column is narrower than its title.
void fitTitles(qv::data::DataGrid* grid) {
    // Only widens: a column already wider than its title's hint keeps its width.
    QHeaderView* header = grid->horizontalHeader();
    for (int i = 0; i < header->count(); ++i)
        header->resizeSection(i, std::max(header->sectionSize(i), header->sectionSizeHint(i)));
}

// A page fills the notebook; in a window too small for it, it scrolls instead of squeezing its
// notes and grids over one another.
QScrollArea* scrolledPage(QWidget* page) {
    auto* area = new QScrollArea;
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setWidget(page);
    return area;
}

QLabel* note(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

} // namespace

TQueryForm::TQueryForm(TMainForm* mainForm, QWidget* parent)
    : QWidget(parent), FMainForm(mainForm), FSetup(new qv::ui::WindowSetup(this)) {
    setObjectName(QStringLiteral("QueryForm"));
    setWindowTitle(QStringLiteral("Select Images"));
    // FormCreate
    CriteriaHandOver = false;
    BuildMenus();
    BuildControls();
    InstallFieldHandlers();
    if (FMainForm)
        FMainForm->setWindowMenus(this, {{File1, 0}, {SearchMenu, 1}});
}

TQueryForm::~TQueryForm() = default;

bool TQueryForm::CriteriaWindowReady() const {
    return FSetup->ready();
}

void TQueryForm::ClearCriteriaWindowReady() {
    FSetup->fail();
}

// ---------------------------------------------------------------------------------------------
// Components

void TQueryForm::BuildMenus() {
    // Creates an item in the menu, gives it an object name and routes its trigger to a member
    // handler.
    auto action = [this](QMenu* menu, const char* name, const QString& text, auto handler) {
        QAction* a = menu->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, handler);
        return a;
    };
    File1 = new QMenu(QStringLiteral("&File"), this);
    ClearSearch1 = action(File1, "ClearSearch1", QStringLiteral("&New Search"),
                          &TQueryForm::ClearSearch1Click);
    LoadSearchCriteria1 =
        action(File1, "LoadSearchCriteria1", QStringLiteral("&Open Search Criteria..."),
               &TQueryForm::LoadSearchCriteria1Click);
    SaveSearchCriteria1 =
        action(File1, "SaveSearchCriteria1", QStringLiteral("&Save Search Criteria..."),
               &TQueryForm::SaveSearchCriteria1Click);
    AlbumsandImages1 =
        action(File1, "AlbumsandImages1", QStringLiteral("&All Albums and Images..."),
               &TQueryForm::AlbumsandImages1Click);
    ResetActiveDrive1 = action(File1, "ResetActiveDrive1", QStringLiteral("&Reset Active Drive..."),
                               &TQueryForm::ResetActiveDrive1Click);
    Close1 = action(File1, "Close1", QStringLiteral("&Close"), &TQueryForm::Close1Click);
    SearchMenu = new QMenu(QStringLiteral("&Search"), this);
    Search1 =
        action(SearchMenu, "Search1", QStringLiteral("Do &Search..."), &TQueryForm::Search1Click);

    // Each popup holds Insert and Delete for one grid's table; the names are passed in, so every
    // item keeps its own object name.
    auto popup = [&](const char* name, const char* insertName, auto insert, const char* deleteName,
                     auto remove) {
        auto* menu = new QMenu(this);
        menu->setObjectName(QString::fromLatin1(name));
        action(menu, insertName, QStringLiteral("&Insert"), insert);
        action(menu, deleteName, QStringLiteral("&Delete"), remove);
        return menu;
    };
    PopupMenu1 = popup("PopupMenu1", "Inser1", &TQueryForm::Inser1Click, "Delete1",
                       &TQueryForm::Delete1Click);
    PopupMenu2 = popup("PopupMenu2", "MenuItem1", &TQueryForm::MenuItem1Click, "MenuItem2",
                       &TQueryForm::MenuItem2Click);
    PopupMenu3 = popup("PopupMenu3", "MenuItem3", &TQueryForm::MenuItem3Click, "MenuItem4",
                       &TQueryForm::MenuItem4Click);
    PopupMenu4 = popup("PopupMenu4", "MenuItem5", &TQueryForm::MenuItem5Click, "MenuItem6",
                       &TQueryForm::MenuItem6Click);
}

void TQueryForm::BuildControls() {
    using namespace qv::data;
    auto* layout = new QVBoxLayout(this);
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    auto* tools = new QHBoxLayout(panel);
    tools->setContentsMargins(2, 2, 2, 2);
    DoItButton = new QToolButton(panel);
    DoItButton->setObjectName(QStringLiteral("DoItButton"));
    DoItButton->setText(QStringLiteral("Search"));
    DoItButton->setToolTip(QStringLiteral("Do Search"));
    ClearButton = new QToolButton(panel);
    ClearButton->setObjectName(QStringLiteral("ClearButton"));
    ClearButton->setText(QStringLiteral("New"));
    ClearButton->setToolTip(QStringLiteral("New Search"));
    tools->addWidget(DoItButton);
    tools->addWidget(ClearButton);
    tools->addStretch(1);
    // The tool buttons share the menu commands' handlers, so both paths keep the same FRunning
    // check.
    connect(DoItButton, &QToolButton::clicked, this, &TQueryForm::Search1Click);
    connect(ClearButton, &QToolButton::clicked, this, &TQueryForm::ClearSearch1Click);
    layout->addWidget(panel);

    TabbedNotebook1 = new QTabWidget(this);
    TabbedNotebook1->setObjectName(QStringLiteral("TabbedNotebook1"));
    layout->addWidget(TabbedNotebook1, 1);

    auto grid = [this](QWidget* parent, const char* name, QMenu* menu) {
        auto* g = new DataGrid(parent);
        g->setObjectName(QString::fromLatin1(name));
        // Grid rows can be inserted and deleted in place; a delete goes ahead only when the user
        // answers Ok.
        g->setRowEditing(true, [] {
            return qv::ui::ask(QStringLiteral("Delete record?"), qv::ui::OkCancel) ==
                   qv::ui::MsgResult::Ok;
        });
        g->setAlwaysShowEditor(true);
        // The last column takes the grid's width, so a one-column list shows its title whole.
        g->horizontalHeader()->setStretchLastSection(true);
        if (menu) {
            g->setContextMenuPolicy(Qt::CustomContextMenu);
            // The popup opens at the click point, in the grid viewport's coordinates.
            connect(g, &QWidget::customContextMenuRequested, this, [g, menu](const QPoint& pos) {
                qv::ui::popupMenuAt(menu, g->viewport(), pos);
            });
        }
        return g;
    };

    // Standard page.
    auto* standard = new QWidget(TabbedNotebook1);
    auto* standardGrid = new QGridLayout(standard);
    // The grids take the height the page has to spare.
    standardGrid->setRowStretch(0, 1);
    auto* albums = new QGroupBox(QStringLiteral("Album &Images"), standard);
    auto* albumsLayout = new QVBoxLayout(albums);
    wwDBGrid1 = grid(albums, "wwDBGrid1", PopupMenu1);
    albumsLayout->addWidget(wwDBGrid1);
    albumsLayout->addWidget(
        note(QStringLiteral("If specific images are required from an Album, enter Image Numbers "
                            "and/or Image ranges separated by commas. For example 1,5,11-15."),
             albums));
    albumsLayout->addWidget(
        note(QStringLiteral("Leave blank to select all images from that Album."), albums));
    albumsLayout->addWidget(note(QStringLiteral("Insert the Albums to include in the search. All "
                                                "Albums will be searched if the list is empty."),
                                 albums));
    // Albums span rows 0 and 1 of column 0, categories and caption share column 1, and the date
    // ranges take row 2 across both columns.
    standardGrid->addWidget(albums, 0, 0, 2, 1);

    auto* categories = new QGroupBox(QStringLiteral("&Categories"), standard);
    auto* categoriesLayout = new QVBoxLayout(categories);
    wwDBGrid3 = grid(categories, "wwDBGrid3", PopupMenu2);
    categoriesLayout->addWidget(wwDBGrid3);
    categoriesLayout->addWidget(
        note(QStringLiteral("Insert the Categories to include in the search."), categories));
    categoriesLayout->addWidget(
        note(QStringLiteral("All Categories will be included if the list is empty."), categories));
    standardGrid->addWidget(categories, 0, 1);

    auto* caption = new QGroupBox(QStringLiteral("Cap&tion"), standard);
    auto* captionLayout = new QVBoxLayout(caption);
    CaptionEdit = new DbLineEdit(caption);
    CaptionEdit->setObjectName(QStringLiteral("CaptionEdit"));
    CaptionEdit->setMaxLength(60);
    captionLayout->addWidget(CaptionEdit);
    captionLayout->addWidget(note(
        QStringLiteral("Enter the word or phrase to search for within the Caption."), caption));
    standardGrid->addWidget(caption, 1, 1);

    // Each row adds a From and a To edit named field + " Min" and field + " Max", such as "Date
    // Taken Min", bound to the QFotoTable field of that name. RangeEdits keeps them so that
    // PrepareQueryTables can bind them again once the table is open.
    auto rangeGroup = [this](QWidget* parent, const QString& title,
                             const QList<QPair<QString, QString>>& rows) {
        auto* group = new QGroupBox(title, parent);
        auto* g = new QGridLayout(group);
        g->addWidget(new QLabel(QStringLiteral("From.."), group), 0, 1);
        g->addWidget(new QLabel(QStringLiteral("To.."), group), 0, 2);
        int row = 1;
        for (const auto& [label, field] : rows) {
            g->addWidget(new QLabel(label, group), row, 0);
            for (int column = 1; column <= 2; ++column) {
                auto* edit = new DbLineEdit(group);
                const QString name =
                    field + (column == 1 ? QStringLiteral(" Min") : QStringLiteral(" Max"));
                edit->setObjectName(name);
                edit->setField(&QFotoTable, name);
                RangeEdits << edit;
                g->addWidget(edit, row, column);
            }
            ++row;
        }
        return group;
    };
    standardGrid->addWidget(
        rangeGroup(standard, QStringLiteral("&Date Ranges"),
                   {{QStringLiteral("Date Taken"), QStringLiteral("Date Taken")},
                    {QStringLiteral("Date Entered"), QStringLiteral("Date Entered")}}),
        2, 0, 1, 2);
    TabbedNotebook1->addTab(scrolledPage(standard), QStringLiteral("Sta&ndard"));

    // Additional page.
    // Two columns that share no rows: each group is as tall as it needs, and the two grids
    // take the room that is left.
    auto* additional = new QWidget(TabbedNotebook1);
    auto* additionalColumns = new QHBoxLayout(additional);
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    additionalColumns->addLayout(left, 1);
    additionalColumns->addLayout(right, 1);
    left->addWidget(
        rangeGroup(additional, QStringLiteral("&Other Image Information..."),
                   {{QStringLiteral("Width"), QStringLiteral("Image Width")},
                    {QStringLiteral("Height"), QStringLiteral("Image Height")},
                    {QStringLiteral("Bits per pixel"), QStringLiteral("Image Bits per pixel")},
                    {QStringLiteral("Planes"), QStringLiteral("Image Planes")},
                    {QStringLiteral("Colours"), QStringLiteral("Image Colours")},
                    {QStringLiteral("Size"), QStringLiteral("Image Size")}}));

    auto* types = new QGroupBox(QStringLiteral("Image &Types"), additional);
    auto* typesLayout = new QVBoxLayout(types);
    wwDBGrid4 = grid(types, "wwDBGrid4", PopupMenu3);
    typesLayout->addWidget(wwDBGrid4);
    right->addWidget(types, 1);

    // Each item's caption is a label beside its button, inside the group; a click on the
    // label selects the item as a click on the button does.
    auto threeWay = [this](QWidget* parent, const QString& title, const char* name, QLabel** yes,
                           QLabel** no, QLabel** either, const char* names[3]) {
        auto* group = new DbRadioGroup(title, parent);
        group->setObjectName(QString::fromLatin1(name));
        // The items have no captions of their own. The labels placed beside them show Yes, No and
        // Either, and the stored values are Y, N and E in that order.
        group->setItems({QString(), QString(), QString()},
                        {QStringLiteral("Y"), QStringLiteral("N"), QStringLiteral("E")});
        QLabel** out[3] = {yes, no, either};
        const QString texts[3] = {QStringLiteral("Yes"), QStringLiteral("No"),
                                  QStringLiteral("Either")};
        for (int i = 0; i < 3; ++i) {
            auto* label = new QLabel(texts[i], group);
            label->setObjectName(QString::fromLatin1(names[i]));
            // The form filters each label's events; eventFilter turns a mouse release on a label
            // into a select of the item with the same index.
            label->installEventFilter(this);
            group->placeBesideItem(i, label);
            *out[i] = label;
        }
        return group;
    };
    const char* files[3] = {"Label5", "Label6", "Label7"};
    RadioGroup1 = threeWay(additional, QStringLiteral("&Image Files"), "RadioGroup1", &Label5,
                           &Label6, &Label7, files);
    const char* restricted[3] = {"Label16", "Label17", "Label18"};
    RadioGroup2 = threeWay(additional, QStringLiteral("Copyright &Restricted"), "RadioGroup2",
                           &Label16, &Label17, &Label18, restricted);
    right->addWidget(RadioGroup1);
    right->addWidget(
        note(QStringLiteral("Image Files limits the search to images held as files (Yes) or "
                            "stored in the database tables (No). Either turns the Yes and No "
                            "selections off."),
             additional));
    right->addWidget(RadioGroup2);

    auto* notices = new QGroupBox(QStringLiteral("Copyright &Notices"), additional);
    auto* noticesLayout = new QVBoxLayout(notices);
    wwDBGrid2 = grid(notices, "wwDBGrid2", PopupMenu4);
    noticesLayout->addWidget(wwDBGrid2);
    left->addWidget(notices, 1);
    TabbedNotebook1->addTab(scrolledPage(additional), QStringLiteral("&Additional"));
}

bool TQueryForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        // The map from label to handler is built on each release; a release on any other object
        // falls through to the default filter.
        const QHash<QObject*, void (TQueryForm::*)()> handlers{
            {Label5, &TQueryForm::Label5Click},   {Label6, &TQueryForm::Label6Click},
            {Label7, &TQueryForm::Label7Click},   {Label16, &TQueryForm::Label16Click},
            {Label17, &TQueryForm::Label17Click}, {Label18, &TQueryForm::Label18Click}};
        if (auto handler = handlers.value(watched)) {
            (this->*handler)();
            // Returning true consumes the release, so the label does nothing more with it.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TQueryForm::InstallFieldHandlers() {
    using qv::data::Dataset;
    // Each display of an album name records it, so the validator can tell an unchanged name from a
    // new one.
    QAlbumTable.setDisplayText(QStringLiteral("Album"), [](const QVariant& value) {
        LastAlbumText = value.toString();
        return LastAlbumText;
    });
    QAlbumTable.setValidator(QStringLiteral("Album"),
                             [this](const QVariant& v) { return QAlbumTableAlbumValidate(v); });
    struct Validated {
        Dataset* table;
        Dataset* list;
        QString field;
        QString* last;
        const char* blank;
        const char* invalid;
    };
    const Validated validated[] = {
        {&QCatTable, &LKCategoryTable, QStringLiteral("Category"), &LastCategoryText,
         "Blank Category.", "Invalid Category."},
        {&QImgTypeTable, &LkImgTypTable, QStringLiteral("Image Type"), &LastImageTypeText,
         "Blank Image Type.", "Invalid Image Type."},
        {&QCopyTable, &LkCopyTable, QStringLiteral("Copyright Information"), &LastCopyrightText,
         "Blank Copyright Information.", "Invalid Copyright Information."},
    };
    for (const Validated& v : validated) {
        // These copies are what the lambdas capture, since v belongs to a local array that ends
        // with this function.
        QString* last = v.last;
        v.table->setDisplayText(v.field, [last](const QVariant& value) {
            *last = value.toString();
            return *last;
        });
        Dataset* list = v.list;
        const QString blank = QString::fromLatin1(v.blank);
        const QString invalid = QString::fromLatin1(v.invalid);
        v.table->setValidator(v.field, [this, list, last, blank, invalid](const QVariant& value) {
            return LookupValidate(*list, *last, value, blank, invalid);
        });
    }
    QAlbumTable.setBeforePost([this] { return QAlbumTableBeforePost(); });
    for (Dataset* t : {&QAlbumTable, &QCatTable, &QImgTypeTable, &QCopyTable})
        t->setPostErrorHandler(
            [this](const qv::db::DbError& e) { return QAlbumTablePostError(e); });
    // In these five, typing in a bound control starts an edit by itself; QPositnTable has no bound
    // control in this window.
    for (Dataset* t : {&QAlbumTable, &QFotoTable, &QCatTable, &QCopyTable, &QImgTypeTable})
        t->setAutoEdit(true);
}

// ---------------------------------------------------------------------------------------------
// Field handlers

bool TQueryForm::QAlbumTableAlbumValidate(const QVariant& value) {
    const QString name = value.toString();
    // A name equal to the last displayed one passes without a lookup and leaves the row's album id
    // as it is.
    if (name == LastAlbumText)
        return true;
    // A blank name is refused like any name that is not an album's; the row keeps its album
    // id, so the criterion the user still sees is the one the run uses.
    if (!name.trimmed().isEmpty()) {
        // The lookup searches by album name, and a hit copies that album's id into the criteria
        // row along with the accepted name.
        LkAlbumTable.setIndexName(QStringLiteral("AlbumIndex"));
        if (LkAlbumTable.findKey({name})) {
            QAlbumTable.setValue(AlbumIdField, LkAlbumTable.value(AlbumIdField));
            return true;
        }
    }
    qv::ui::showInformation(QStringLiteral("Invalid Album."), true);
    return false;
}

// Unchanged text passes at once. Blank text, or text that findKey does not find in the list, is
// refused with its message. Unlike the album check, it writes nothing into the row.
bool TQueryForm::LookupValidate(qv::data::Dataset& list, QString& lastText, const QVariant& value,
                                const QString& blankText, const QString& invalidText) {
    const QString text = value.toString();
    if (text == lastText)
        return true;
    if (text.trimmed().isEmpty()) {
        qv::ui::showInformation(blankText, true);
        return false;
    }
    if (!list.findKey({text})) {
        qv::ui::showInformation(invalidText, true);
        return false;
    }
    return true;
}

qv::data::PostErrorAction TQueryForm::QAlbumTablePostError(const qv::db::DbError& error) {
    // Only a key violation, such as the same category entered twice, gets the duplicate warning
    // and aborts the post; any other error is left to fail as usual.
    if (error.code() != qv::db::KeyViolation)
        return qv::data::PostErrorAction::Fail;
    qv::ui::showWarning(DuplicateEntryText(), true);
    return qv::data::PostErrorAction::Abort;
}

namespace {

// The picture of "Positions" (*{#*#[;,],-#*#[;,]}): digit runs and dashes followed by a digit
// run, each optionally followed by a comma. The table takes no other text.
bool PositionsFitPicture(const QString& text) {
    // "1,5,11-15" matches as 1, then 5, then 11 and -15. An empty text matches with no pieces,
    // which keeps the blank that selects all images. "1-" and "1,,5" do not match.
    static const QRegularExpression picture(QStringLiteral("^(?:[0-9]+,?|-[0-9]+,?)*$"));
    return picture.match(text).hasMatch();
}

} // namespace

qv::data::BeforePostAction TQueryForm::QAlbumTableBeforePost() {
    if (PositionsFitPicture(QAlbumTable.text(PositionsField)))
        return qv::data::BeforePostAction::Post;
    // A Positions text outside the picture stops the post of the whole row with this message.
    qv::ui::showError(QStringLiteral("Image Numbers may hold only numbers, ranges such as 11-15 "
                                     "and commas between them."));
    return qv::data::BeforePostAction::Abort;
}

// ---------------------------------------------------------------------------------------------
// Set-up

void TQueryForm::PrepareQueryTables() {
    // Every failure path below calls fail and returns, so EnableCommands(true) at the end runs
    // only when everything opened.
    FSetup->begin();
    CriteriaHandOver = false;
    using qv::data::Dataset;
    Dataset* criteria[] = {&QAlbumTable, &QPositnTable, &QFotoTable,
                           &QCatTable,   &QCopyTable,   &QImgTypeTable};
    // All datasets close first, so their table names can be changed.
    for (Dataset* t : criteria)
        t->close();
    for (Dataset* t : {&LkAlbumTable, &LKCategoryTable, &LkCopyTable, &LkImgTypTable})
        t->close();

    const QString programDir = FMainForm->ProgramDir();
    const QString workDir = FMainForm->WorkDir();
    for (const CriteriaTemplate& t : Templates) {
        const QString stem = QString::fromLatin1(t.stem);
        // A criteria table already in the work directory is kept with its rows. Only missing ones
        // are copied, and the first copy that fails stops the preparation.
        if (qv::db::tableExists(workDir + stem + QStringLiteral(".DB")))
            continue;
        if (!CopyQueryTable(programDir + stem, workDir + stem)) {
            qv::ui::showError(t.copyFailure(), true);
            FSetup->fail();
            return;
        }
    }

    const QString names[] = {QAlbumTableName,   QPositnTableName, QFotoInfTableName,
                             QCategorTableName, QCopyTableName,   QImgTypeTableName};
    for (int i = 0; i < 6; ++i) {
        // The criteria tables open by full path in the work directory with no database name; the
        // lookups below go through the alias.
        criteria[i]->setDatabaseName({});
        criteria[i]->setTableName(workDir + names[i]);
    }
    LkAlbumTable.setDatabaseName(Alias);
    LkAlbumTable.setTableName(LkAlbumTableName);
    LkAlbumTable.setIndexName(QStringLiteral("AlbumIndex"));
    LKCategoryTable.setDatabaseName(Alias);
    LKCategoryTable.setTableName(LkCatsTableName);
    LkCopyTable.setDatabaseName(Alias);
    LkCopyTable.setTableName(LkCopyTableName);
    try {
        // A failed open leaves the tables before it open; the next preparation closes them first.
        for (Dataset* t : {&QAlbumTable, &QPositnTable, &QFotoTable, &QCatTable, &QCopyTable,
                           &QImgTypeTable, &LkAlbumTable, &LKCategoryTable, &LkCopyTable})
            t->open();
    } catch (const qv::db::DbError&) {
        qv::ui::showWarning(QStringLiteral("Cannot initialise the Query Specification tables."),
                            true);
        FSetup->fail();
        return;
    }

    // The image types come from the image-format table, built afresh at every opening.
    const QString imageTypes = workDir + LkImgTypTableName;
    try {
        // The lookup was closed at the top, so its table is free to be made again. The list then
        // holds one row per extension from ListImageExtensions, appended in one batch.
        qv::db::createTable(imageTypes, LkImgTypTableLayout().definition);
        QStringList extensions;
        ListImageExtensions(extensions);
        qv::db::Cursor rows(imageTypes);
        rows.beginBatch();
        for (const QString& extension : extensions) {
            rows.append();
            rows.setValue(ImageTypeField, extension);
            rows.post();
        }
        rows.commitBatch();
        LkImgTypTable.setDatabaseName({});
        LkImgTypTable.setTableName(imageTypes);
        // It opens only after the batch is committed, so the list shows every extension.
        LkImgTypTable.open();
    } catch (const qv::db::DbError&) {
        qv::ui::showError(QStringLiteral("Cannot create and initialise the Image Type Lookup "
                                         "table."),
                          true);
        FSetup->fail();
        return;
    }

    using qv::data::Column;
    using qv::data::ColumnKind;
    // Builds a lookup column whose shown field and looked-up field share a name. For example, the
    // album column shows Album and offers the values of LkAlbumTable's Album field.
    auto lookup = [](const QString& field, const QString& title, int width,
                     qv::data::Dataset* list) {
        Column c{field, title, width, ColumnKind::Lookup};
        c.lookup = list;
        c.lookupField = field;
        return c;
    };
    // Albums get two columns, the looked-up album and the free-text Image Numbers, 25 and 50 wide;
    // the other three grids get one lookup column each.
    wwDBGrid1->setDataset(
        &QAlbumTable, {lookup(QStringLiteral("Album"), QStringLiteral("Albums"), 25, &LkAlbumTable),
                       Column{QStringLiteral("Positions"), QStringLiteral("Image Numbers"), 50}});
    wwDBGrid3->setDataset(&QCatTable, {lookup(QStringLiteral("Category"),
                                              QStringLiteral("Category"), 0, &LKCategoryTable)});
    wwDBGrid4->setDataset(
        &QImgTypeTable,
        {lookup(QStringLiteral("Image Type"), QStringLiteral("Image Type"), 0, &LkImgTypTable)});
    wwDBGrid2->setDataset(&QCopyTable,
                          {lookup(QStringLiteral("Copyright Information"),
                                  QStringLiteral("Copyright Information"), 0, &LkCopyTable)});
    // Titles are fitted after the datasets are set, when the columns exist.
    for (qv::data::DataGrid* g : {wwDBGrid1, wwDBGrid2, wwDBGrid3, wwDBGrid4})
        fitTitles(g);
    // The edits made in BuildControls are bound again now that QFotoTable is open; each range
    // edit's object name is its field name.
    CaptionEdit->setField(&QFotoTable, QStringLiteral("Caption"));
    for (qv::data::DbLineEdit* edit : RangeEdits)
        edit->setField(&QFotoTable, edit->objectName());
    RadioGroup1->setField(&QFotoTable, QStringLiteral("Image Reference"));
    RadioGroup2->setField(&QFotoTable, QStringLiteral("Copyright Restricted"));
    EnableCommands(true);
}

void TQueryForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The main panel is hidden on the first show only; later shows leave it alone.
    if (!FShown) {
        FShown = true;
        if (FMainForm)
            FMainForm->HideMainPanel();
    }
}

void TQueryForm::EnableCommands(bool on) {
    for (QAction* a : {ClearSearch1, AlbumsandImages1, Close1, Search1})
        a->setEnabled(on);
    // These three also need their hook: with no GetCatalNum, ShowSaveCatalogue or ResetDrive, the
    // item stays off even when on is true, and the handlers check the same hooks.
    LoadSearchCriteria1->setEnabled(on && bool(GetCatalNum));
    SaveSearchCriteria1->setEnabled(on && bool(ShowSaveCatalogue));
    ResetActiveDrive1->setEnabled(on && bool(ResetDrive));
    for (QMenu* menu : {PopupMenu1, PopupMenu2, PopupMenu3, PopupMenu4})
        menu->setEnabled(on);
    DoItButton->setEnabled(on);
    ClearButton->setEnabled(on);
    TabbedNotebook1->setEnabled(on);
}

void TQueryForm::closeEvent(QCloseEvent* event) {
    // The run uses the criteria tables until it ends; the window closes then.
    if (FRunning) {
        // The close is held and remembered; Search1Click sees FCloseWanted when the run returns
        // and closes the window then.
        FCloseWanted = true;
        event->ignore();
        return;
    }
    // FClosed keeps FormClose to a single run, even if another close event arrives.
    if (!FClosed) {
        FClosed = true;
        FormClose();
    }
    event->accept();
}

void TQueryForm::FormClose() {
    for (qv::data::Dataset* t :
         {&QAlbumTable, &QPositnTable, &QFotoTable, &QCatTable, &QCopyTable, &QImgTypeTable,
          &LkAlbumTable, &LKCategoryTable, &LkCopyTable, &LkImgTypTable})
        t->close();
    if (!FMainForm)
        return;
    // After a hand-over the main window shows the chosen albums or images, so its panel stays
    // hidden; otherwise the panel comes back.
    if (CriteriaHandOver)
        FMainForm->HideMainPanel();
    else
        FMainForm->ShowMainPanel();
    FMainForm->ShowStatus({});
}

// ---------------------------------------------------------------------------------------------
// Operations

bool TQueryForm::PostCriteria() {
    // QPositnTable is not posted here. The first post that fails returns false and leaves the
    // later tables with their pending edits.
    for (qv::data::Dataset* t :
         {&QAlbumTable, &QFotoTable, &QCatTable, &QCopyTable, &QImgTypeTable}) {
        if (t->isOpen() && t->state() != qv::data::State::Browse && !t->post())
            return false;
    }
    return true;
}

bool TQueryForm::ClearCriteria() {
    // A pending edit that cannot be posted stops the clear, and every table keeps its rows.
    if (!PostCriteria())
        return false;
    for (qv::data::Dataset* t :
         {&QAlbumTable, &QPositnTable, &QFotoTable, &QCatTable, &QCopyTable, &QImgTypeTable}) {
        if (!t->isOpen())
            continue;
        // Cancelling drops an unposted row before the deletes; this matters for QPositnTable,
        // which PostCriteria skips.
        if (t->state() != qv::data::State::Browse)
            t->cancel();
        // Rows are deleted from the last one back until none remain; an empty table is left as it
        // is.
        while (!t->isEmpty()) {
            t->last();
            t->deleteRecord();
        }
    }
    return true;
}

bool TQueryForm::LoadCatalogue(int catalogueNumber) {
    struct Part {
        QString work, saved;
        QStringList fields; // empty: every field after "Catalogue Number", by position
        const char* failure;
    };
    const Part parts[] = {
        {QAlbumTableName,
         CAlbumTableName,
         {QStringLiteral("Album ID"), QStringLiteral("Album"), QStringLiteral("Positions")},
         "Cannot load Album information."},
        {QCategorTableName,
         CCategorTableName,
         {QStringLiteral("Category")},
         "Cannot load Category information."},
        {QFotoInfTableName, CFotoInfTableName, {}, "Cannot load Image information."},
        {QImgTypeTableName,
         CImgTypeTableName,
         {QStringLiteral("Image Type")},
         "Cannot load Image Type information."},
        {QCopyTableName,
         CCopyTableName,
         {QStringLiteral("Copyright Information")},
         "Cannot load Copyright information."},
    };
    const QString workDir = FMainForm->WorkDir();
    const QString number = QStringLiteral("Catalogue Number");
    // Each part opens its work table by path and its saved table through the alias. A part that
    // cannot open ends the load with its message, and the parts already loaded keep their rows.
    for (const Part& part : parts) {
        qv::db::Cursor work, saved;
        try {
            work.open(workDir + part.work);
            saved.open(QStringLiteral(":QUORVELLA:") + part.saved);
        } catch (const qv::db::DbError&) {
            qv::ui::showError(QString::fromLatin1(part.failure), true);
            return false;
        }
        // A catalogue with no rows in this part leaves the part empty, and the load goes on to the
        // next part.
        if (!saved.findKey({catalogueNumber}))
            continue;
        try {
            do {
                work.append();
                if (part.fields.isEmpty()) {
                    // The positional copy skips the saved table's first field: work field k gets
                    // saved field k + 1, up to the shorter of the two. A saved table of six fields
                    // and a work table of eight fills work fields 0 to 4.
                    for (int k = 0; k + 1 < saved.fieldCount() && k < work.fieldCount(); ++k)
                        work.setValue(k, saved.value(k + 1));
                } else {
                    for (const QString& f : part.fields)
                        work.setValue(f, saved.value(f));
                }
                work.post();
            } while (saved.next() && saved.value(number).toInt() == catalogueNumber);
        } catch (const qv::db::DbError&) {
            // Only the row being appended is cancelled; rows posted before the error stay.
            work.cancel();
            qv::ui::showError(QString::fromLatin1(part.failure), true);
            return false;
        }
    }
    return true;
}

void TQueryForm::RefreshCriteria() {
    // Refresh reloads rows written straight to the tables, such as by LoadCatalogue's cursors;
    // QPositnTable has no bound control and is not refreshed.
    for (qv::data::Dataset* t :
         {&QAlbumTable, &QFotoTable, &QCatTable, &QCopyTable, &QImgTypeTable}) {
        if (t->isOpen())
            t->refresh();
    }
}

// ---------------------------------------------------------------------------------------------
// Commands

void TQueryForm::ClearSearch1Click() {
    // Clears the criteria, then refreshes so the grids show the emptied tables. Nothing happens
    // during a run or when a pending edit will not post.
    if (FRunning || !ClearCriteria())
        return;
    RefreshCriteria();
}

void TQueryForm::LoadSearchCriteria1Click() {
    if (FRunning || !GetCatalNum)
        return;
    int number = 0;
    // The criteria are cleared only after a number is chosen, so cancelling the choice leaves them
    // untouched; the refresh follows only a full load.
    if (!GetCatalNum(number) || !ClearCriteria())
        return;
    if (LoadCatalogue(number))
        RefreshCriteria();
}

void TQueryForm::SaveSearchCriteria1Click() {
    if (FRunning || !ShowSaveCatalogue || !PostCriteria())
        return;
    qv::data::Dataset* shown[] = {&QAlbumTable, &QFotoTable, &QCatTable, &QCopyTable,
                                  &QImgTypeTable};
    // The five bound tables are detached from their controls while ShowSaveCatalogue runs and
    // attached again afterwards.
    for (qv::data::Dataset* t : shown)
        t->disableControls();
    ShowSaveCatalogue(FMainForm->WorkDir());
    for (qv::data::Dataset* t : shown)
        t->enableControls();
}

void TQueryForm::AlbumsandImages1Click() {
    if (FRunning)
        return;
    // Set before the close, so FormClose leaves the main panel hidden for the albums and images
    // view.
    CriteriaHandOver = true;
    FMainForm->AlbumsImagesClick();
    Close1Click();
}

void TQueryForm::ResetActiveDrive1Click() {
    if (!FRunning && ResetDrive)
        ResetDrive();
}

void TQueryForm::Close1Click() {
    qv::ui::closeWindow(this);
}

void TQueryForm::Search1Click() {
    if (FRunning || !PostCriteria())
        return;
    // FRunning blocks the commands and closes that events could deliver during the run, and the
    // controls stay disabled for its length.
    FRunning = true;
    EnableCommands(false);
    const bool ok = RunSelection(this, FMainForm->WorkDir());
    FRunning = false;
    EnableCommands(true);
    // CriteriaWindowReady turns false when the run reports a failed template copy through
    // TemplateCopyFailed.
    if (FCloseWanted || !CriteriaWindowReady()) {
        // The window was asked to close during the run (or cannot go on): it closes now.
        Close1Click();
        return;
    }
    if (ok) {
        CriteriaHandOver = true;
        // On success the main window opens the selected set and the window closes with
        // CriteriaHandOver set.
        FMainForm->OpenSubSet({}, {}, 0);
        Close1Click();
        return;
    }
    // A false run clears the status and reloads the grids, and the window stays open for new
    // criteria.
    FMainForm->ShowStatus({});
    RefreshCriteria();
}

void TQueryForm::DeleteRow(qv::data::Dataset& table) {
    // A row still being inserted was never stored, so cancelling it is the delete.
    if (table.state() == qv::data::State::Insert) {
        table.cancel();
        return;
    }
    // An empty table has nothing to delete.
    if (!table.isEmpty())
        table.deleteRecord();
}

void TQueryForm::Inser1Click() {
    QAlbumTable.insert();
}
void TQueryForm::Delete1Click() {
    DeleteRow(QAlbumTable);
}
void TQueryForm::MenuItem1Click() {
    QCatTable.insert();
}
void TQueryForm::MenuItem2Click() {
    DeleteRow(QCatTable);
}
void TQueryForm::MenuItem3Click() {
    QImgTypeTable.insert();
}
void TQueryForm::MenuItem4Click() {
    DeleteRow(QImgTypeTable);
}
void TQueryForm::MenuItem5Click() {
    QCopyTable.insert();
}
void TQueryForm::MenuItem6Click() {
    DeleteRow(QCopyTable);
}

void TQueryForm::Label5Click() {
    // Item 0 is Yes, 1 is No and 2 is Either, the order that setItems gave them.
    RadioGroup1->selectItem(0);
}
void TQueryForm::Label6Click() {
    RadioGroup1->selectItem(1);
}
void TQueryForm::Label7Click() {
    RadioGroup1->selectItem(2);
}
void TQueryForm::Label16Click() {
    RadioGroup2->selectItem(0);
}
void TQueryForm::Label17Click() {
    RadioGroup2->selectItem(1);
}
void TQueryForm::Label18Click() {
    RadioGroup2->selectItem(2);
}

// ---------------------------------------------------------------------------------------------
// The run over the window's tables

bool RunSelection(TQueryForm* window, const QString& workDir) {
    TMainForm* main = window->MainForm();
    SelectionRun run;
    // The run takes the program directory from the main window but the work directory from the
    // caller.
    run.ProgramDir = main->ProgramDir();
    run.WorkDir = workDir;
    run.QAlbumTable = &window->QAlbumTable;
    run.QPositnTable = &window->QPositnTable;
    run.QFotoTable = &window->QFotoTable;
    run.QCatTable = &window->QCatTable;
    run.QImgTypeTable = &window->QImgTypeTable;
    run.QCopyTable = &window->QCopyTable;
    // letRun chooses the main window's ShowStatus; otherwise the text is only set through
    // setStatusText.
    run.ShowStatus = [main](const QString& text, bool letRun) {
        if (letRun)
            main->ShowStatus(text);
        else
            main->setStatusText(text);
    };
    // The window may be gone before the run calls back; the guard then makes the callback do
    // nothing.
    QPointer<TQueryForm> guard(window);
    run.TemplateCopyFailed = [guard] {
        if (guard)
            guard->ClearCriteriaWindowReady();
    };
    const bool ok = run.Run();
    // The main window takes the run's current album and image tables whether or not the run
    // succeeded.
    main->CurrentAlbumTable = run.CurrentAlbumTable;
    main->CurrentImageTable = run.CurrentImageTable;
    return ok;
}
