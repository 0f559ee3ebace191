/*
 * Volume/media label editor TMediaForm, together with helpers that rewrite every reference to a
 * volume label. The grid is a copy of the register table VolTable, rebuilt by refreshGrid. Moving
 * to a row copies its three values into rowLabel_, rowMedia_ and rowDrive_ and into the edits, and
 * Apply compares the edits with those copies. Relabelling and purging each run as one
 * qv::db::UnitOfWork over a Connection to which the alias tables are attached, and commit only at
 * the end. A failed set-up calls setup_->fail, so setUpOk reports false.
 */
#include "maintain/mededit.h"

#include "core/catalogtables.h"
#include "core/fieldnames.h"
#include "core/status.h"
#include "core/tools.h"
#include "maintain/catalogfields.h"
#include "maintain/maintwidgets.h"
#include "platform/db/connection.h"
#include "platform/db/dberror.h"
#include "platform/db/tables.h"
#include "platform/db/unit.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/textwidth.h"
#include "platform/ui/windowsetup.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

namespace {

const QString ExistsTableName = QStringLiteral("EXISTS.DB");

void failure(const QString& message) {
    qv::ui::showError(message, true);
}

// The purge's list of volume labels still referred to, each once.
qv::db::TableDef existsDefinition() {
    qv::db::TableDef def;
    def.fields = {qv::db::field(VolumeLabelField, QStringLiteral("A11"))};
    // The primary key on the label lets the purge's INSERT OR IGNORE drop repeats without error.
    def.indexes = {qv::db::primaryKey(QStringLiteral("Volume Label"), QStringLiteral("Primary"))};
    return def;
}

} // namespace

void ReReferenceTable(const BulkTable& table, const QString& field, const QString& oldLabel,
                      const QString& newLabel, const ProgressText& progress) {
    const QString column = qv::db::quoteIdentifier(field);
    // The new label is bound through StoredText for the SET clause, while the old label is matched
    // as it is given; UpdateInSlices receives the progress callback.
    UpdateInSlices(table, column + QStringLiteral(" = ?"), column + QStringLiteral(" = ?"),
                   {StoredText(newLabel), oldLabel}, progress);
}

void ReReferenceVolumeLabel(const QString& oldLabel, const QString& newLabel,
                            const ProgressText& progress, bool includeRegister) {
    // An empty old label changes nothing, and no unit is opened.
    if (oldLabel.isEmpty())
        return;
    qv::db::UnitOfWork unit;
    qv::db::Connection c;
    // Every table is attached before the first change, so the unit never writes anything twice.
    const QString albums = c.attach(AliasTable(LkAlbumTableName));
    const QString images = c.attach(AliasTable(FotoInfoTableName));
    // The register is attached only when asked for; otherwise volumes stays empty and is not used.
    const QString volumes = includeRegister ? c.attach(AliasTable(VolLabelTableName)) : QString();
    ReReferenceTable({c, albums, QStringLiteral("Albums")}, VolumeLabelField, oldLabel, newLabel,
                     progress);
    ReReferenceTable({c, images, QStringLiteral("Image Files")}, ReferenceVolumeLabelField,
                     oldLabel, newLabel, progress);
    if (includeRegister)
        ReReferenceTable({c, volumes, QStringLiteral("Volume/Media List")}, VolumeLabelField,
                         oldLabel, newLabel, progress);
    // The commit is reached only when all the rewrites returned without throwing.
    unit.commit();
}

TMediaForm::TMediaForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("MediaForm"));
    setWindowTitle(QStringLiteral("Edit Volume and Media Labels"));
    setup_ = new qv::ui::WindowSetup(this);
    // begin() runs before anything is built, so FormCreate can mark the set-up failed.
    setup_->begin();

    wwDBGrid1 = new QTableWidget(0, 3, this);
    wwDBGrid1->setHorizontalHeaderLabels(
        {QStringLiteral("Volume Label"), QStringLiteral("Media Label"), QStringLiteral("Drive")});
    QFont bold = wwDBGrid1->horizontalHeader()->font();
    bold.setBold(true);
    wwDBGrid1->horizontalHeader()->setFont(bold);
    wwDBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    wwDBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    wwDBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    wwDBGrid1->verticalHeader()->hide();
    // Each column shows its longest value whole, in the widest capitals, and the grid shows
    // its three columns side by side.
    const QChar widest = QLatin1Char('W');
    const int charWidth = fontMetrics().averageCharWidth();
    // Column 0 is the wider of 14 average characters and eleven 'W's; column 1 the wider of 30
    // characters and a full media label of 'W's; column 2 is 4 characters plus 12 pixels.
    wwDBGrid1->setColumnWidth(
        0, std::max(14 * charWidth,
                    qv::ui::cellWidthFor(wwDBGrid1, QString(VolumeLabelLength, widest))));
    wwDBGrid1->setColumnWidth(
        1, std::max(30 * charWidth,
                    qv::ui::cellWidthFor(wwDBGrid1, QString(MediaLabelLength, widest))));
    wwDBGrid1->setColumnWidth(2, 4 * charWidth + 12);
    qv::ui::fitColumnsToHeaders(wwDBGrid1);
    // The minimum width adds both frame borders and the vertical scroll bar to the header length,
    // so that no column is hidden behind a horizontal scroll.
    wwDBGrid1->setMinimumWidth(wwDBGrid1->horizontalHeader()->length() +
                               2 * wwDBGrid1->frameWidth() +
                               wwDBGrid1->verticalScrollBar()->sizeHint().width());
    VolLabel = new QLineEdit(this);
    VolLabel->setMaxLength(VolumeLabelLength);
    // The edit keeps at most 11 characters, and the validator turns them into upper case as they
    // are typed.
    VolLabel->setValidator(new UpperCaseValidator(VolLabel));
    MediaLabel = new QLineEdit(this);
    MediaLabel->setMaxLength(MediaLabelLength);
    ApplyButton = new QPushButton(QStringLiteral("&Apply"), this);
    ApplyButton->setToolTip(QStringLiteral("Commit Volume and Media Label changes"));
    PurgeButton = new QPushButton(QStringLiteral("&Purge"), this);
    PurgeButton->setToolTip(QStringLiteral("Purge all un-used Volumes from Quorvella"));
    CloseButton = new QPushButton(QStringLiteral("&Close"), this);

    auto* edits = new QGridLayout;
    edits->addWidget(new QLabel(QStringLiteral("Volume Label:"), this), 0, 0);
    edits->addWidget(VolLabel, 0, 1);
    edits->addWidget(
        WrappedLabel(this, "A Volume Label can be written to disk - writable media only. Unique "
                           "Volume Labels are recommended for removable media to aid in locating "
                           "images."),
        1, 0, 1, 2);
    edits->addWidget(new QLabel(QStringLiteral("Media Label:"), this), 2, 0);
    edits->addWidget(MediaLabel, 2, 1);
    edits->addWidget(
        WrappedLabel(this, "Media Label is the term used for the label on a removable media case."),
        3, 0, 1, 2);
    edits->addWidget(
        WrappedLabel(this,
                     "Quorvella prompts for removable media using both the Volume Name of the "
                     "disk and the more meaningful Media Label."),
        4, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ApplyButton);
    buttons->addWidget(PurgeButton);
    buttons->addStretch();
    buttons->addWidget(CloseButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(wwDBGrid1);
    layout->addLayout(edits);
    layout->addLayout(buttons);

    connect(wwDBGrid1, &QTableWidget::currentCellChanged, this,
            &TMediaForm::wwDataSource1DataChange);
    connect(ApplyButton, &QPushButton::clicked, this, &TMediaForm::ApplyButtonClick);
    connect(PurgeButton, &QPushButton::clicked, this, &TMediaForm::PurgeButtonClick);
    connect(CloseButton, &QPushButton::clicked, this, &TMediaForm::CloseButtonClick);

    // FormCreate runs after the connections are made, so the first refreshGrid fills the edits.
    FormCreate();
    resize(520, 460);
    CentreOnScreen(this);
}

TMediaForm::~TMediaForm() {
    FormClose();
}

bool TMediaForm::setUpOk() const {
    return setup_->ready();
}

void TMediaForm::FormCreate() {
    try {
        // If the register cannot be opened, or is empty, a message is shown and the set-up fails.
        VolTable.open(AliasTable(VolLabelTableName));
    } catch (const std::exception&) {
        failure(QStringLiteral("Cannot initialise the Volume/Media Label table."));
        setup_->fail();
        return;
    }
    if (VolTable.isEmpty()) {
        qv::ui::showInformation(QStringLiteral("There are no Volume/Media Labels to edit."), true);
        setup_->fail();
        return;
    }
    refreshGrid(QString());
}

void TMediaForm::refreshGrid(const QString& keepLabel) {
    VolTable.refresh();
    // The blocker keeps currentCellChanged from firing for every inserted row; that is why
    // wwDataSource1DataChange is called at the end.
    const QSignalBlocker block(wwDBGrid1);
    wwDBGrid1->setRowCount(0);
    // A keepLabel that is not found, or that is empty, leaves row 0 selected.
    int keepRow = 0;
    // hasRecord guards an empty table, whose first() gives no current record.
    for (VolTable.first(); VolTable.hasRecord() && !VolTable.eof(); VolTable.next()) {
        const int row = wwDBGrid1->rowCount();
        wwDBGrid1->insertRow(row);
        const QString label = FieldText(VolTable, VolumeLabelField);
        if (label == keepLabel)
            keepRow = row;
        wwDBGrid1->setItem(row, 0, new QTableWidgetItem(label));
        wwDBGrid1->setItem(row, 1,
                           new QTableWidgetItem(FieldText(VolTable, MediaDescriptionField)));
        wwDBGrid1->setItem(row, 2, new QTableWidgetItem(FieldText(VolTable, DriveField)));
    }
    if (wwDBGrid1->rowCount() > 0)
        wwDBGrid1->setCurrentCell(keepRow, 0);
    wwDataSource1DataChange();
}

// Selects the first row whose label matches exactly; returns false and leaves the selection as it
// is when none does.
bool TMediaForm::selectVolume(const QString& label) {
    for (int row = 0; row < wwDBGrid1->rowCount(); ++row) {
        if (wwDBGrid1->item(row, 0)->text() == label) {
            wwDBGrid1->setCurrentCell(row, 0);
            wwDataSource1DataChange();
            return true;
        }
    }
    return false;
}

void TMediaForm::wwDataSource1DataChange() {
    const int row = wwDBGrid1->currentRow();
    // A row of -1 means there is no current cell; the copies and the edits are then cleared.
    if (row < 0) {
        rowLabel_.clear();
        rowMedia_.clear();
        rowDrive_.clear();
    } else {
        rowLabel_ = wwDBGrid1->item(row, 0)->text();
        rowMedia_ = wwDBGrid1->item(row, 1)->text();
        rowDrive_ = wwDBGrid1->item(row, 2)->text();
    }
    VolLabel->setText(rowLabel_);
    MediaLabel->setText(rowMedia_);
}

void TMediaForm::ApplyButtonClick() {
    // After Apply, the new label is kept selected only if the register now holds it, meaning the
    // relabel took place; otherwise the old row's label is kept. The grid is rebuilt even after an
    // error, so it shows the table as it stands.
    QString keep = rowLabel_;
    try {
        applyChanges();
        keep = VolTable.isOpen() && VolTable.findKey({VolLabel->text()}) ? VolLabel->text()
                                                                         : rowLabel_;
    } catch (const std::exception& e) {
        qv::ui::showError(QString::fromUtf8(e.what()));
    }
    try {
        refreshGrid(keep);
    } catch (const std::exception& e) {
        qv::ui::showError(QString::fromUtf8(e.what()));
    }
}

void TMediaForm::applyChanges() {
    const QString newLabel = VolLabel->text();
    const QString newMedia = MediaLabel->text();
    const QString rowLabel = rowLabel_;
    const QString rowMedia = rowMedia_;
    const QString rowDrive = rowDrive_;

    // A clash is looked for only when the label is changed, in the primary (label) index.
    if (newLabel != rowLabel && VolTable.findKey({newLabel})) {
        Inform(QStringLiteral("There is already a Volume labelled \"") + newLabel +
               QStringLiteral("\"."));
        return;
    }
    if (newMedia != rowMedia) {
        if (!newMedia.isEmpty()) {
            // Media labels are looked up in MediaIndex; the owner is read before the index goes
            // back to the primary one, which the later findKey calls on labels rely on.
            VolTable.setIndex(MediaIndex);
            const bool found = VolTable.findKey({newMedia});
            const QString owner = found ? FieldText(VolTable, VolumeLabelField) : QString();
            VolTable.setIndex(QString());
            if (found) {
                Inform(QStringLiteral("The Media Label \"") + newMedia +
                       QStringLiteral("\" has been used for Volume \"") + owner +
                       QStringLiteral("."));
                return;
            }
        }
        // With an unchanged label the new media label is posted at once, outside any unit; with a
        // changed label relabelVolume writes it together with the label.
        if (newLabel == rowLabel && VolTable.findKey({rowLabel})) {
            VolTable.edit();
            VolTable.setValue(MediaDescriptionField, newMedia);
            VolTable.post();
        }
    }
    if (newLabel == rowLabel)
        return;

    // A register row without a drive names no disk that could be relabelled.
    const QString current = rowDrive.isEmpty() ? QString() : ReadVolumeLabel(rowDrive);
    // The disk in the drive must now carry the row's label, so that only the registered disk is
    // relabelled.
    if (rowDrive.isEmpty() || current != rowLabel) {
        Inform(QStringLiteral("Please insert the correct media (Volume Label \"") + rowLabel +
               QStringLiteral("\" with Media Label \"") + rowMedia +
               QStringLiteral("\" and try again."));
        return;
    }
    relabelVolume(rowLabel, rowDrive, newLabel, newMedia != rowMedia, newMedia);
}

// The register row and every reference are one unit, stored before the disk takes the new
// label; a unit that does not commit puts the old label back on the disk, so that disk and
// catalogue still name it alike.
void TMediaForm::relabelVolume(const QString& rowLabel, const QString& rowDrive,
                               const QString& newLabel, bool mediaChanged,
                               const QString& newMedia) {
    // Order of steps: attach the reference tables, change the register row, rewrite the
    // references, write the disk, register the undo hook, commit.
    qv::db::UnitOfWork unit;
    qv::db::Connection c;
    QString albums, images;
    const QString unopened = attachReferences(c, &albums, &images);
    if (!unopened.isEmpty()) {
        unit.rollback();
        failure(unopened);
        return;
    }
    try {
        if (VolTable.findKey({rowLabel})) {
            VolTable.edit();
            VolTable.setValue(VolumeLabelField, newLabel);
            if (mediaChanged)
                VolTable.setValue(MediaDescriptionField, newMedia);
            VolTable.post();
        }
    } catch (...) {
        // A post that throws is cancelled first, so VolTable is left browsing, and then the error
        // goes on to ApplyButtonClick, which shows it.
        if (VolTable.state() != qv::db::EditState::Browse)
            VolTable.cancel();
        throw;
    }
    // An empty label names no volume: nothing refers to it.
    if (!rowLabel.isEmpty()) {
        ReReferenceTable({c, albums, QStringLiteral("Albums")}, VolumeLabelField, rowLabel,
                         newLabel, {});
        ReReferenceTable({c, images, QStringLiteral("Image Files")}, ReferenceVolumeLabelField,
                         rowLabel, newLabel, {});
    }
    if (!WriteVolumeLabel(rowDrive, newLabel)) {
        // The disk kept its old label, so the rollback leaves register and references naming it as
        // before.
        unit.rollback();
        Inform(QStringLiteral("The Volume Label could not be changed. You may not have sufficient "
                              "access rights or the volume is read-only."));
        return;
    }
    // Because the hook is registered only after the disk was written, the earlier rollbacks never
    // try to restore a label that was not changed.
    qv::db::UnitOfWork::onRollback([rowDrive, rowLabel] { WriteVolumeLabel(rowDrive, rowLabel); });
    unit.commit();
}

// Attaches the two tables that refer to volumes; the message of the first that does not open.
QString TMediaForm::attachReferences(qv::db::Connection& c, QString* albums, QString* images) {
    const struct {
        QString table;
        QString* schema;
        const char* failure;
    } tables[] = {
        {LkAlbumTableName, albums, "Cannot initialise the Album List Table."},
        {FotoInfoTableName, images, "Cannot initialise the Image Info Table."},
    };
    // Albums come first and then images; the first table that fails returns its message, and a
    // table already attached stays attached to c.
    for (const auto& t : tables) {
        try {
            *t.schema = c.attach(AliasTable(t.table));
        } catch (const std::exception&) {
            return QString::fromLatin1(t.failure);
        }
    }
    return {};
}

void TMediaForm::PurgeButtonClick() {
    try {
        purge();
    } catch (const std::exception& e) {
        qv::ui::showError(QString::fromUtf8(e.what()));
    }
    try {
        // Reselecting rowLabel_ keeps the chosen row if it survived the purge; otherwise the first
        // row is selected.
        refreshGrid(rowLabel_);
    } catch (const std::exception& e) {
        qv::ui::showError(QString::fromUtf8(e.what()));
    }
}

// One unit: the list of labels in use is made anew and the register rows outside it go, or
// nothing changes.
bool TMediaForm::purge() {
    // The status window has no Cancel; say() sets its text and lets the waiting messages run so
    // that the text paints.
    auto status = std::make_unique<TStatusForm>(this);
    status->CancelButn->hide();
    auto say = [&status](const QString& t) {
        status->InfoLabel->setText(t);
        LetPendingMessagesRun();
    };
    status->show();
    say(QStringLiteral("Please wait..."));

    qv::db::UnitOfWork unit;
    qv::db::Connection c;
    // The status window is closed before the error box appears, and the unit is rolled back.
    auto fail = [&](const char* message) {
        unit.rollback();
        status.reset();
        failure(QString::fromLatin1(message));
        return false;
    };
    say(QStringLiteral("Creating tables..."));
    const QString existsTable = AliasTable(ExistsTableName);
    QString exists;
    try {
        qv::db::createTable(existsTable, existsDefinition()); // replaces the last run's
        exists = c.attach(existsTable);
    } catch (const std::exception&) {
        return fail("Cannot create temporary table.");
    }
    QString images, albums;
    try {
        images = c.attach(AliasTable(FotoInfoTableName));
    } catch (const std::exception&) {
        return fail("Cannot initialise the Image Info Table.");
    }
    say(QStringLiteral("Scanning Tables..."));
    try {
        albums = c.attach(AliasTable(LkAlbumTableName));
    } catch (const std::exception&) {
        return fail("Cannot initialise the LkAlbum Table.");
    }
    // A failure to attach the register is not caught here; it reaches PurgeButtonClick, while the
    // unique_ptr closes the status window.
    const QString volumes = c.attach(AliasTable(VolLabelTableName));
    const QString label = qv::db::quoteIdentifier(VolumeLabelField);
    // %3 appears twice: the selected column is also tested against the bound empty string, so
    // neither empty labels nor NULLs (for which <> is not true) go into the list.
    const QString used =
        QStringLiteral("INSERT OR IGNORE INTO %1 (%2) SELECT DISTINCT %3 FROM %4 WHERE %3 <> ?");
    // From the image table only rows whose reference field is nonzero count as uses; every label
    // in the album list counts.
    c.execute(used.arg(c.qualifiedRecordTable(exists), label,
                       qv::db::quoteIdentifier(ReferenceVolumeLabelField),
                       c.qualifiedRecordTable(images)) +
                  QStringLiteral(" AND %1 <> 0").arg(qv::db::quoteIdentifier(ImageReferenceField)),
              {QString()});
    c.execute(
        used.arg(c.qualifiedRecordTable(exists), label, label, c.qualifiedRecordTable(albums)),
        {QString()});

    say(QStringLiteral("Checking for Current Volumes..."));
    // Register rows whose label is NULL or missing from the list are deleted; since empty labels
    // never enter the list, a register row with an empty label goes too.
    c.execute(QStringLiteral("DELETE FROM %1 WHERE %2 IS NULL OR %2 NOT IN (SELECT %2 FROM %3)")
                  .arg(c.qualifiedRecordTable(volumes), label, c.qualifiedRecordTable(exists)));
    unit.commit();
    return true;
}

void TMediaForm::CloseButtonClick() {
    accept();
}

void TMediaForm::FormClose() {
    VolTable.close();
}

void TMediaForm::done(int result) {
    // The register is closed before the dialog ends, however it is closed.
    FormClose();
    QDialog::done(result);
}
