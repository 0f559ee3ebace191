#pragma once
// A dataset: a table cursor with a current record and a state (browse, edit, insert) that
// data-aware controls, grids and other datasets follow. It posts pending changes before it
// moves, drops an inserted record that nobody changed, runs the field hooks of the windows
// (validation, display text, before-post and post-error handlers) and follows a master dataset
// on key fields.

#include "platform/db/cursor.h"
#include "platform/db/dberror.h"

#include <QDate>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

namespace qv::data {

enum class State { Inactive, Browse, Edit, Insert };

// What a post-error handler decides: let the error go on to the caller, or end the post
// silently with the record still in edit or insert state.
enum class PostErrorAction { Fail, Abort };

// What a before-post handler decides: store the record, keep it in edit without storing it,
// or discard it (an inserted record is dropped, an edited one deleted).
enum class BeforePostAction { Post, Abort, Discard };

// Values of one record by field name: the current record of a dataset, or a row of a grid.
// A date as the user types it: day, month and year in the order of the short date format, a
// one- or two-digit year read as 1930-2029 (or the short format itself, or yyyy-MM-dd);
// invalid when the text is no date.
QDate readDate(const QString& text);
// A date as controls and grids show it: the short date format with a four-digit year.
QString dateText(const QDate& date);

class RecordView {
public:
    virtual ~RecordView() = default;
    virtual QVariant value(const QString& field) const = 0;
};

class Dataset : public QObject, public RecordView {
    Q_OBJECT
public:
    using Validator = std::function<bool(const QVariant& newValue)>;
    using DisplayText = std::function<QString(const QVariant& value)>;
    using Calculation = std::function<QVariant(const RecordView& record)>;
    using BeforePost = std::function<BeforePostAction()>;
    using PostError = std::function<PostErrorAction(const db::DbError& error)>;

    explicit Dataset(QObject* parent = nullptr);
    ~Dataset() override;

    // Where the table is: a database (an alias, a directory, or empty when the table name is a
    // full path) and a table name. Changing either takes effect at the next open.
    void setDatabaseName(const QString& database) { database_ = database; }
    QString databaseName() const { return database_; }
    void setTableName(const QString& table) { table_ = table; }
    QString tableName() const { return table_; }
    // The index that orders the records; switching an open dataset keeps its record.
    void setIndexName(const QString& index);
    QString indexName() const { return index_; }
    void setExclusive(bool exclusive) { exclusive_ = exclusive; }

    // Makes this dataset follow the master's current record: its records are those whose
    // detail fields equal the master's master fields ("Album ID;Picture Number"). The current
    // index must begin with the detail fields. An empty detail list means the same names.
    void setMasterLink(Dataset* master, const QString& masterFields,
                       const QString& detailFields = {});
    Dataset* master() const { return master_; }

    // Throws db::DbError when the table cannot be opened.
    void open();
    // Cancels a pending edit or insert; nothing when closed.
    void close();
    bool isOpen() const { return state_ != State::Inactive; }
    State state() const { return state_; }

    // Fields of the table, then the calculated ones.
    QStringList fieldNames() const;
    bool hasField(const QString& field) const;
    // nullptr for a calculated field or when closed.
    const db::FieldDef* fieldDef(const QString& field) const;
    // A field computed from others of the same record; grids read the fields it depends on.
    void addCalculatedField(const QString& name, const QStringList& dependsOn,
                            Calculation calculation);
    bool isCalculated(const QString& field) const;
    QStringList calculationInputs(const QString& field) const;
    QVariant calculate(const QString& field, const RecordView& record) const;

    // The value of the current record (or of the record being edited); blank when there is
    // none. Throws db::DbError(FieldNotFound) for an unknown field.
    QVariant value(const QString& field) const override;
    bool isNull(const QString& field) const { return !value(field).isValid(); }
    QString text(const QString& field) const { return textOf(field, value(field)); }
    // The text that controls show: the display-text hook, else the display format, else the
    // plain text.
    QString displayText(const QString& field) const { return displayTextOf(field, value(field)); }
    // The same for a value of the field in any record (a grid row).
    QString textOf(const QString& field, const QVariant& value) const;
    QString displayTextOf(const QString& field, const QVariant& value) const;
    // What a control's typed text means for the field: blank for an empty text, a date in the
    // order of the short date format with a one- or two-digit year read as 1930-2029 (or
    // the short format itself, or yyyy-MM-dd), a time, a number with or without thousands
    // separators. An invalid QVariant with ok false when the text does not fit the field's
    // type.
    QVariant valueFromText(const QString& field, const QString& text, bool* ok = nullptr) const;
    // Stores a value in edit or insert state. The field's validator runs first when the value
    // differs from the stored one; a refused value leaves the field as it was and gives false.
    // Store errors (text too long, wrong type) are thrown.
    bool setValue(const QString& field, const QVariant& value);

    void setValidator(const QString& field, Validator validator);
    void setDisplayText(const QString& field, DisplayText hook);
    // A numeric picture such as "###,###,###,###" or "0.00".
    void setDisplayFormat(const QString& field, const QString& format);
    QString displayFormat(const QString& field) const { return formats_.value(field); }
    void setBeforePost(BeforePost handler) { beforePost_ = std::move(handler); }
    void setPostErrorHandler(PostError handler) { postError_ = std::move(handler); }

    // Navigation. Each first posts a pending edit (an unchanged insert is dropped instead);
    // when that post is refused the dataset stays where it is and the call gives false or
    // does nothing.
    void first();
    void last();
    bool next();
    bool prior();
    bool moveBy(int distance);
    bool findKey(const QVariantList& key);
    void findNearest(const QVariantList& key);
    bool eof() const;
    bool bof() const;
    bool isEmpty() const;
    bool hasRecord() const;
    qint64 recordCount() const;
    // The place of the current record among the records in order, from 0; -1 when there is
    // none. An inserted record that is not yet stored has the place where it shows.
    qint64 recordNumber() const;
    bool moveToRecord(qint64 number);
    db::Bookmark bookmark() const;
    void gotoBookmark(const db::Bookmark& mark);

    void setRange(const QVariantList& low, const QVariantList& high);
    void cancelRange();
    void setFilter(const QString& filter);
    void setFiltered(bool on);

    // Edit mode of the controls: with auto-edit on, typing into a control starts an edit.
    void setAutoEdit(bool on) { autoEdit_ = on; }
    bool autoEdit() const { return autoEdit_; }
    // For controls: true when the current record may take a typed value now (already editing,
    // or auto-edit on and the edit started). On an empty dataset that is a new record, and only
    // where the user may start one (userMayInsert).
    bool beginUserEdit();
    // Whether what the user types can make a record's key. Off for a table whose key comes
    // from elsewhere (an image record's picture number and position from the store): its
    // controls then take no typing while it is empty, and grids start no row in it.
    void setUserInserts(bool on) { userInserts_ = on; }
    // Whether the user may start a record now: user inserts are on, and a detail dataset's
    // master shows a record (else the link fields of the new record would be blank).
    bool userMayInsert() const;

    // Starts editing the current record; on an empty dataset it inserts instead.
    void edit();
    void insert();
    void append();
    // Stores a pending edit or insert. True when stored or when there was nothing to store
    // (browse state, or an unchanged record, which is dropped); false when a control, a
    // before-post or a post-error handler stopped it, the record staying in edit. Errors a
    // handler lets go are thrown.
    bool post();
    // Called while updatingRecord is emitted by a control holding text its field cannot take
    // (the control has told the user): the post stops, so nothing runs without that value.
    void refusePost() { postRefused_ = true; }
    void cancel();
    void deleteRecord();
    // Whether a value was stored in the pending record since the edit or insert began.
    bool isModified() const { return modified_; }
    // Posts the pending edits of the details and then this dataset's own (an unchanged insert
    // is dropped); false when a post was refused. Every move of the current record runs it
    // first, so a detail record that cannot be stored keeps its master where it is.
    bool checkBrowseMode();
    // Reads the records again (changes made by other cursors show).
    void refresh();

    // While disabled, controls, grids and detail datasets do not follow; enabling again
    // brings them up to date. Calls nest.
    void disableControls();
    void enableControls();
    bool controlsDisabled() const { return disabled_ > 0; }

    // Grids read rows through this, without moving the current record. The rows from start
    // in order, at most count of them, with the given fields (stored values; calculated
    // fields are not available here).
    struct Row {
        db::Bookmark mark;
        QVariantList values;
    };
    QList<Row> readRows(qint64 start, int count, const QStringList& fields) const;

    // The underlying cursor, for what the dataset does not offer.
    db::Cursor& cursor() { return cursor_; }

signals:
    // The current record is another one, or its values changed as a whole (scroll, post,
    // cancel, refresh, open, close).
    void recordChanged();
    // One value of the current record changed.
    void fieldChanged(const QString& field);
    void stateChanged(qv::data::State state);
    // The records, their number or their order may have changed.
    void recordsReset();
    // A post is about to run: controls store what the user typed and did not yet hand over.
    void updatingRecord();

private:
    struct Link {
        QStringList masterFields;
        QStringList detailFields;
        QVariantList applied;
        bool hasApplied = false;
    };

    void requireOpen() const;
    void setState(State state);
    void afterMove(qint64 number);
    void followMaster();
    void fillLinkFields();
    void recordsMoved();
    void emitRecordChanged();
    void emitFieldChanged(const QString& field);
    void resetReader() const;
    db::Cursor* reader() const;
    bool positionReader(qint64 number) const;
    qint64 storedCount() const;
    bool discardUnchanged();
    // Posts this dataset's own pending edit, not its details'.
    bool postPending();

    QString database_;
    QString table_;
    QString index_;
    bool exclusive_ = false;
    db::Cursor cursor_;
    State state_ = State::Inactive;
    bool autoEdit_ = false;
    bool userInserts_ = true;
    bool modified_ = false;
    bool postRefused_ = false;
    int disabled_ = 0;
    bool pendingChange_ = false;
    bool pendingReset_ = false;
    QString filter_;
    bool filtered_ = false;
    QVariantList rangeLow_, rangeHigh_;
    bool hasRange_ = false;

    // Place of the current record; -1 when not known (found by a search, after a post).
    mutable qint64 number_ = -1;
    mutable qint64 count_ = -1;
    // Where an inserted, unstored record shows among the stored ones.
    qint64 insertAt_ = -1;

    // A second cursor on the same records for reading rows and finding places.
    mutable std::unique_ptr<db::Cursor> reader_;
    mutable qint64 readerNumber_ = -1;

    QPointer<Dataset> master_;
    Link link_;
    QList<QPointer<Dataset>> details_;

    QHash<QString, Validator> validators_;
    QHash<QString, DisplayText> displayHooks_;
    QHash<QString, QString> formats_;
    struct Calculated {
        QString name;
        QStringList inputs;
        Calculation calculation;
    };
    QList<Calculated> calculated_;
    BeforePost beforePost_;
    PostError postError_;
};

// A number as a picture shows it: '#' an optional digit, '0' a digit always shown, ','
// anywhere in the integer part groups thousands, '.' the decimal point; other characters
// stand as they are. A value with no digit to show gives an empty text, as 0 with "###".
QString formatNumber(double value, const QString& picture);

} // namespace qv::data
