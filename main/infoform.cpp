/*
 * Builds and fills the album information dialog from two datasets opened through the QUORVELLA
 * alias. The caller stores the album id in AlbumInfoAlbumId before constructing the form, and the
 * constructor's FormCreate opens Table1 on the album table and Table2 on the volume label table,
 * then finds the album by key. Table2 follows Table1's current record through its Volume Label
 * master link. AlbumInfoReady and the WindowSetup record whether set-up succeeded.
 * DataSource1DataChange runs at each record change of Table1 and shows the table-name row only for
 * an album whose table has been created.
 */
#include "main/infoform.h"

#include "core/catalogtables.h"
#include "core/fieldnames.h"
#include "core/texts.h"
#include "platform/db/dberror.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/windowsetup.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include <memory>

QString AlbumInfoAlbumId;
bool AlbumInfoReady = false;

namespace {

const QString AliasName = QStringLiteral("QUORVELLA");

} // namespace

TInfoForm::TInfoForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("InfoForm"));
    setWindowTitle(QStringLiteral("Album Information"));
    FSetup = new qv::ui::WindowSetup(this);

    Table1 = new qv::data::Dataset(this);
    Table1->setObjectName(QStringLiteral("Table1"));
    // The calculated field depends on Table Name and appends the extension, so a Table Name of
    // ALB01 shows as ALB01.DB.
    Table1->addCalculatedField(QStringLiteral("RealTableName"), {QStringLiteral("Table Name")},
                               [](const qv::data::RecordView& record) -> QVariant {
                                   return record.value(TableNameField).toString() +
                                          QStringLiteral(".DB");
                               });
    Table2 = new qv::data::Dataset(this);
    Table2->setObjectName(QStringLiteral("Table2"));
    // The media description row therefore shows the register row whose key matches the current
    // album's Volume Label.
    Table2->setMasterLink(Table1, QStringLiteral("Volume Label"));
    connect(Table1, &qv::data::Dataset::recordChanged, this, &TInfoForm::DataSource1DataChange);

    auto* grid = new QGridLayout(this);
    grid->setHorizontalSpacing(12);
    // Adds a caption and a data-bound label to one grid row and returns both, so the caller can
    // keep the caption where it must hide it, as with Label2.
    auto row = [&](const QString& caption, const QString& field, qv::data::Dataset* table, int at) {
        auto* label = new QLabel(caption, this);
        auto* value = new qv::data::DbLabel(this);
        value->setField(table, field);
        value->setMinimumWidth(260);
        grid->addWidget(label, at, 0, Qt::AlignLeft | Qt::AlignTop);
        grid->addWidget(value, at, 1, Qt::AlignLeft | Qt::AlignTop);
        return std::make_pair(label, value);
    };
    AlbumText = row(QStringLiteral("Album Name:"), QStringLiteral("Album"), Table1, 0).second;
    auto tableName = row(QStringLiteral("Table Name:"), QStringLiteral("RealTableName"), Table1, 1);
    Label2 = tableName.first;
    Label2->setObjectName(QStringLiteral("Label2"));
    DBText2 = tableName.second;
    DBText2->setObjectName(QStringLiteral("DBText2"));
    LocationText = row(QStringLiteral("Location:"), QStringLiteral("Location"), Table1, 2).second;
    // Long locations wrap within 320 pixels instead of widening the fixed-size dialog.
    LocationText->setWordWrap(true);
    LocationText->setMaximumWidth(320);
    VolumeText =
        row(QStringLiteral("Volume Label:"), QStringLiteral("Volume Label"), Table1, 3).second;
    MediaText =
        row(QStringLiteral("Media Label:"), QStringLiteral("Media Description"), Table2, 4).second;
    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    grid->addWidget(Button1, 5, 0, 1, 2, Qt::AlignHCenter);
    grid->setRowMinimumHeight(5, 40);

    FormCreate();
    // From here on, the dialog takes exactly the size its layout asks for.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    // Centred by the size its layout gives it with the album's texts, not the size before.
    layout()->activate();
    adjustSize();
    qv::ui::centreOnScreen(this);
}

TInfoForm::~TInfoForm() = default;

void TInfoForm::FormCreate() {
    // Set first and cleared by fail at each failing step, so it stays true only when both tables
    // open and the album is found.
    AlbumInfoReady = true;
    FSetup->begin();
    auto fail = [this] {
        AlbumInfoReady = false;
        FSetup->fail();
    };
    // Both datasets are closed before their database and table names are set.
    Table1->close();
    Table2->close();
    Table1->setDatabaseName(AliasName);
    Table1->setTableName(LkAlbumTableName);
    Table2->setDatabaseName(AliasName);
    Table2->setTableName(VolLabelTableName);
    try {
        Table1->open();
    } catch (const qv::db::DbError&) {
        qv::ui::showError(AlbumTableNotReadyText(), true);
        fail();
        return;
    }
    try {
        Table2->open();
    } catch (const qv::db::DbError&) {
        qv::ui::showError(QStringLiteral("Cannot initialise the Volume Label Table."), true);
        fail();
        return;
    }
    // A missing album marks set-up failed, but the table-name row is still set from whatever
    // record Table1 holds.
    if (!Table1->findKey({AlbumInfoAlbumId}))
        fail();
    DataSource1DataChange();
}

void TInfoForm::DataSource1DataChange() {
    // The isOpen check keeps this from reading a field of a table that did not open.
    const bool created = Table1->isOpen() && Table1->value(TableCreatedField).toBool();
    Label2->setVisible(created);
    DBText2->setVisible(created);
}

void ShowAlbumInformation(const QString& albumId) {
    // Must be set before the form is built, since the constructor's FormCreate reads it.
    AlbumInfoAlbumId = albumId;
    std::unique_ptr<TInfoForm> form;
    try {
        // A standard exception thrown during construction gives a box instead of the dialog.
        form = std::make_unique<TInfoForm>();
    } catch (const std::exception&) {
        qv::ui::showError(QStringLiteral("Cannot create the Information Form."), true);
        return;
    }
    // Runs the dialog modally; the unique_ptr deletes it when the function returns.
    form->exec();
}
