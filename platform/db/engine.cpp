/*
 * Puts the table store on top of the SQLite engine. Each table file is locked with flock and
 * opened through a Database of its own. Field values are converted between their Qt types and the
 * stored integer, real, text and blob forms. A table's definition is written to and read from its
 * own catalogue tables. Every engine failure is turned into a DbError that names the table set for
 * the calling thread by setTableContext, so callers set that context before engine work. A
 * process-wide registry keeps lock descriptors open while a transaction or unit of work is still
 * running, because closing any descriptor of a file releases the process's fcntl locks on that
 * file.
 */
#include "platform/db/engine.h"
#include "platform/db/connection.h"
#include "platform/db/dberror.h"
#include "platform/db/engineopen.h"
#include "platform/db/session.h"
#include "platform/db/sessioninternal.h"
#include "platform/db/unitinternal.h"

#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QPair>
#include <QSet>
#include <QTime>
#include <QVector>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::db::engine {

namespace {

// Stored forms of dates, times and stamps. They are zero-padded and of fixed width for four-digit
// years, so comparing the stored text in binary also orders the values by time.
const char* const kDateFormat = "yyyy-MM-dd";
const char* const kTimeFormat = "HH:mm:ss.zzz";
const char* const kStampFormat = "yyyy-MM-ddTHH:mm:ss.zzz";

} // namespace

namespace {
// Each thread has its own table, so an error raised on one thread never names a table that another
// thread is working on.
thread_local QString currentTable;
}

// The table stays set for this thread until the next call, so errors raised by later engine calls
// on the thread name it.
void setTableContext(const QString& table) {
    currentTable = table;
}

const QString& tableContext() {
    return currentTable;
}

namespace {

// Why the engine refuses a change on the connection as to a read-only table, when one of its
// files is held for reading only because its opening for writing met a failing medium.
int readOnlyFailureIn(sqlite3* db) {
    // sqlite3_db_name returns null after the last schema of the connection, which ends the loop.
    // Only schemas that the engine holds read-only are examined, and the first nonzero reason
    // found is returned.
    for (int i = 0; const char* schema = sqlite3_db_name(db, i); ++i) {
        if (sqlite3_db_readonly(db, schema) != 1)
            continue;
        const char* file = sqlite3_db_filename(db, schema);
        // A schema with no file name (null or empty), such as an in-memory one, gives no reason
        // and is skipped.
        if (const int error = file && *file ? readOnlyFailureOf(file) : 0)
            return error;
    }
    return 0;
}

} // namespace

// Never returns. With a connection, both the extended code and the errno come from that
// connection; without one, rc is taken as the extended code and no errno is known. If the engine
// refused a change as read-only without giving an errno, the reason is looked up on the file that
// was opened read-only, so that a full disk is still reported as Disk full.
void raise(sqlite3* db, int rc) {
    const int extended = db ? sqlite3_extended_errcode(db) : rc;
    int systemError = db ? sqlite3_system_errno(db) : 0;
    if (db && systemError == 0 && (extended & 0xff) == SQLITE_READONLY)
        systemError = readOnlyFailureIn(db);
    raiseCode(extended, systemError);
}

// Codes are checked in three steps: first a few exact extended codes, then file failures whose
// errno shows a full disk or an I/O error, then the primary code alone. For example,
// SQLITE_IOERR_WRITE with ENOSPC does not match the first switch, its primary code is
// SQLITE_IOERR, and it is thrown as FileError "Disk full.".
void raiseCode(int extended, int systemError) {
    const QString& table = currentTable;
    switch (extended) {
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY:
        throw DbError(KeyViolation, errorText(QStringLiteral("Key violation."), table));
    case SQLITE_CONSTRAINT_NOTNULL:
        throw DbError(InvalidValue, errorText(QStringLiteral("Field value required."), table));
    case SQLITE_IOERR_NOMEM:
        throw DbError(EngineError, errorText(QStringLiteral("Not enough memory."), table));
    default:
        break;
    }
    // The low byte of an extended code is its primary code; for example, SQLITE_BUSY_SNAPSHOT
    // masks to SQLITE_BUSY and is then reported as Table is busy.
    const int rc = extended & 0xff;
    // A failed open, or a read-only refusal, for which the engine gave no errno takes the errno of
    // the latest recorded open failure instead.
    if (systemError == 0 && (rc == SQLITE_CANTOPEN || rc == SQLITE_READONLY))
        systemError = latestOpenFailure();
    // A file the engine could not make or write because the medium is full is a full disk,
    // whatever the engine made of it (a journal it cannot create reads as a read-only table).
    const bool fileFailure =
        rc == SQLITE_IOERR || rc == SQLITE_CANTOPEN || rc == SQLITE_READONLY || rc == SQLITE_FULL;
    if (fileFailure && (systemError == ENOSPC || systemError == EDQUOT))
        throw DbError(FileError, errorText(QStringLiteral("Disk full."), table));
    if (fileFailure && systemError == EIO)
        throw DbError(FileError, errorText(engine::tableUnreadableText(), table));
    // Without a telling errno, each primary code maps to one message, and any code not listed
    // below becomes General table error.
    switch (rc) {
    case SQLITE_READONLY:
        throw DbError(ReadOnly, errorText(QStringLiteral("Table is read-only."), table));
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        throw DbError(TableInUse, errorText(QStringLiteral("Table is busy."), table));
    case SQLITE_FULL:
        throw DbError(FileError, errorText(QStringLiteral("Disk full."), table));
    case SQLITE_CANTOPEN:
        throw DbError(FileError, errorText(QStringLiteral("Cannot open the table."), table));
    case SQLITE_IOERR:
        throw DbError(FileError, errorText(engine::tableUnreadableText(), table));
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        throw DbError(EngineError, errorText(QStringLiteral("Corrupt table."), table));
    // Any constraint failure other than the unique, primary key and not-null ones caught above.
    case SQLITE_CONSTRAINT:
        throw DbError(InvalidValue, errorText(QStringLiteral("Invalid field value."), table));
    case SQLITE_NOMEM:
        throw DbError(EngineError, errorText(QStringLiteral("Not enough memory."), table));
    default:
        throw DbError(EngineError, errorText(QStringLiteral("General table error."), table));
    }
}

// ---- connections and statements -------------------------------------------------------------

void configureTableFile(sqlite3* db, const QString& schema, bool readOnly) {
    // A rollback journal keeps a table's family to one file when closed and lets tables on
    // read-only media open; a full sync makes every post durable on its own.
    QStringList pragmas{QStringLiteral("synchronous=FULL"), QStringLiteral("secure_delete=FAST")};
    if (!readOnly)
        pragmas.prepend(QStringLiteral("journal_mode=DELETE"));
    for (const QString& pragma : pragmas) {
        const QByteArray sql =
            QStringLiteral("PRAGMA %1.%2").arg(quoteIdentifier(schema), pragma).toUtf8();
        sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr);
    }
}

// Applied to every connection a Database opens or creates. Extended result codes are needed so
// that raiseCode can tell SQLITE_CONSTRAINT_UNIQUE apart from other constraint failures. The busy
// wait lets the engine retry for kBusyWaitMs before it reports SQLITE_BUSY.
static void configure(sqlite3* db, bool readOnly) {
    sqlite3_busy_timeout(db, engine::kBusyWaitMs);
    sqlite3_extended_result_codes(db, 1);
    configureTableFile(db, QStringLiteral("main"), readOnly);
}

// Tries a read-write open first and falls back to read-only. The errno of the failed write open is
// kept. If the read-only open fails too, a full disk or exceeded quota is raised as Disk full, and
// anything else as Cannot open the table.
Database::Database(const QString& nativePath) {
    const QByteArray path = QFile::encodeName(nativePath);
    int rc = sqlite3_open_v2(path.constData(), &db_, SQLITE_OPEN_READWRITE, nullptr);
    if (rc != SQLITE_OK) {
        // A table that cannot be opened for writing for want of room can still be read; a
        // change to it is then refused as a full disk, not as a read-only table.
        const int error = db_ ? sqlite3_system_errno(db_) : 0;
        // sqlite3_open_v2 can hand back a handle even when it fails, so the handle is closed
        // before it is used again.
        sqlite3_close(db_);
        db_ = nullptr;
        rc = sqlite3_open_v2(path.constData(), &db_, SQLITE_OPEN_READONLY, nullptr);
        if (rc != SQLITE_OK) {
            sqlite3_close(db_);
            db_ = nullptr;
            // raiseCode(SQLITE_CANTOPEN, ENOSPC) counts as a file failure with ENOSPC and throws
            // FileError "Disk full.".
            if (error == ENOSPC || error == EDQUOT)
                raiseCode(SQLITE_CANTOPEN, error);
            throw DbError(FileError,
                          errorText(QStringLiteral("Cannot open the table."), currentTable));
        }
        readOnly_ = true;
        if (error == ENOSPC || error == EDQUOT)
            readOnlyReason_ = error;
    }
    // The engine opens a file it may not write for reading only without saying so; it does so
    // too when opening it for writing met a failing medium.
    if (sqlite3_db_readonly(db_, "main") == 1) {
        // A reason kept from the failed write open takes precedence. Otherwise the file itself is
        // asked why it was opened read-only, and a reason of 0 later reads as Table is read-only.
        readOnly_ = true;
        if (readOnlyReason_ == 0)
            readOnlyReason_ = readOnlyFailureOf(path.constData());
    }
    configure(db_, readOnly_);
}

// Throws the refusal of a change to a table opened read-only, chosen by the reason recorded at
// open: ENOSPC or EDQUOT give Disk full, EIO gives the unreadable-table text, and any other
// reason, including 0, gives ReadOnly.
void raiseReadOnly(const QString& table, int reason) {
    if (reason == ENOSPC || reason == EDQUOT)
        throw DbError(FileError, errorText(QStringLiteral("Disk full."), table));
    if (reason == EIO)
        throw DbError(FileError, errorText(engine::tableUnreadableText(), table));
    throw DbError(ReadOnly, errorText(QStringLiteral("Table is read-only."), table));
}

// Opens the file with SQLITE_OPEN_CREATE, which also opens a file that already exists. There is no
// read-only fallback here; any failure to open for writing is raised, as Disk full or as Cannot
// create the table.
Database Database::create(const QString& nativePath) {
    Database result;
    const QByteArray path = QFile::encodeName(nativePath);
    const int rc = sqlite3_open_v2(path.constData(), &result.db_,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        const int error = result.db_ ? sqlite3_system_errno(result.db_) : 0;
        sqlite3_close(result.db_);
        result.db_ = nullptr;
        throw DbError(FileError, errorText(error == ENOSPC || error == EDQUOT
                                               ? QStringLiteral("Disk full.")
                                               : QStringLiteral("Cannot create the table."),
                                           currentTable));
    }
    configure(result.db_, false);
    return result;
}

Database::~Database() {
    close();
}

// The handle is moved and other's handle is set to null so that its destructor does not close it.
// This object's own handle is closed first.
Database& Database::operator=(Database&& other) noexcept {
    if (this != &other) {
        close();
        db_ = other.db_;
        readOnly_ = other.readOnly_;
        readOnlyReason_ = other.readOnlyReason_;
        other.db_ = nullptr;
    }
    return *this;
}

// sqlite3_close_v2 keeps the connection alive until its remaining statements are finalized, so a
// Stmt that outlives this Database can still be finalized.
void Database::close() {
    if (db_) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
}

// Runs statements that return no rows. The engine's message is freed without being read, because
// errors are reported by code through raise and never in the engine's own words.
void Database::exec(const QString& sql) {
    char* error = nullptr;
    const int rc = sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &error);
    sqlite3_free(error);
    if (rc != SQLITE_OK)
        raise(db_, rc);
}

// SQLITE_PREPARE_PERSISTENT tells the engine that the statement will be kept and reused. A prepare
// failure, such as a table that does not exist, goes through raise like any other failure.
Stmt::Stmt(sqlite3* db, const QString& sql) : db_(db) {
    const QByteArray text = sql.toUtf8();
    const int rc = sqlite3_prepare_v3(db, text.constData(), int(text.size()),
                                      SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr);
    if (rc != SQLITE_OK)
        raise(db, rc);
}

// Finalizing a null statement, as left behind by a move, does nothing.
Stmt::~Stmt() {
    sqlite3_finalize(stmt_);
}

// Finalizes the statement this object held before taking over other's statement, and leaves other
// with none so that it finalizes nothing.
Stmt& Stmt::operator=(Stmt&& other) noexcept {
    if (this != &other) {
        sqlite3_finalize(stmt_);
        db_ = other.db_;
        stmt_ = other.stmt_;
        other.stmt_ = nullptr;
    }
    return *this;
}

void Stmt::bind(int position, const QVariant& stored) {
    bindStored(db_, stmt_, position, stored);
}

// Binds the values to consecutive parameters starting at first and returns the next free position.
// For example, three values bound from 1 fill positions 1 to 3 and return 4, so several lists can
// be bound one after another.
int Stmt::bindAll(const QVariantList& values, int first) {
    for (const QVariant& v : values)
        bind(first++, v);
    return first;
}

bool Stmt::step() {
    return stepStatement(stmt_);
}

// Returns true for a row and false when the statement is done. Any other code resets the statement
// so that it can be stepped again, then raises; raise never returns, so no return statement
// follows.
bool stepStatement(sqlite3_stmt* stmt) {
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    sqlite3_reset(stmt);
    raise(sqlite3_db_handle(stmt), rc);
}

// Bindings are cleared as well, so a statement run again does not keep the last run's values in
// parameters left unbound.
void Stmt::reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

// Invalid and null variants bind NULL. Integer and bool types bind as 64-bit integers, doubles and
// floats as reals, and byte arrays as blobs. Dates, times and stamps bind in the fixed text forms,
// and anything else binds as its text.
void bindStored(sqlite3* db, sqlite3_stmt* stmt, int position, const QVariant& value) {
    int rc = SQLITE_OK;
    if (!value.isValid() || value.isNull()) {
        rc = sqlite3_bind_null(stmt, position);
    } else {
        switch (value.metaType().id()) {
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Long:
            rc = sqlite3_bind_int64(stmt, position, value.toLongLong());
            break;
        case QMetaType::ULongLong:
        case QMetaType::ULong:
            rc = sqlite3_bind_int64(stmt, position, qint64(value.toULongLong()));
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(stmt, position, value.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            // SQLITE_TRANSIENT makes the engine copy the bytes, which is needed because the
            // QByteArray holding them is destroyed before the statement is stepped.
            rc = sqlite3_bind_blob64(stmt, position, bytes.constData(), bytes.size(),
                                     SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::QDate:
            rc = sqlite3_bind_text(stmt, position,
                                   value.toDate().toString(QLatin1String(kDateFormat)).toUtf8(), -1,
                                   SQLITE_TRANSIENT);
            break;
        case QMetaType::QTime:
            rc = sqlite3_bind_text(stmt, position,
                                   value.toTime().toString(QLatin1String(kTimeFormat)).toUtf8(), -1,
                                   SQLITE_TRANSIENT);
            break;
        case QMetaType::QDateTime:
            rc = sqlite3_bind_text(
                stmt, position, value.toDateTime().toString(QLatin1String(kStampFormat)).toUtf8(),
                -1, SQLITE_TRANSIENT);
            break;
        default: {
            const QByteArray text = value.toString().toUtf8();
            rc = sqlite3_bind_text64(stmt, position, text.constData(), text.size(),
                                     SQLITE_TRANSIENT, SQLITE_UTF8);
            break;
        }
        }
    }
    if (rc != SQLITE_OK)
        raise(db, rc);
}

// Converts by the engine's storage class of the column: integers become qint64, floats double,
// text QString built from its exact byte count, blobs QByteArray, and NULL an invalid variant.
QVariant columnStored(sqlite3_stmt* stmt, int column) {
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(stmt, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(stmt, column));
    case SQLITE_TEXT: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
        return QVariant(QString::fromUtf8(text, sqlite3_column_bytes(stmt, column)));
    }
    case SQLITE_BLOB: {
        const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt, column));
        return QVariant(QByteArray(data, sqlite3_column_bytes(stmt, column)));
    }
    default:
        return QVariant();
    }
}

// ---- values ---------------------------------------------------------------------------------

namespace {

// The message shows at most 60 characters of the rejected value.
[[noreturn]] void badValue(const FieldDef& field, const QVariant& value) {
    throw DbError(InvalidValue, QStringLiteral("Invalid value for field %1: %2")
                                    .arg(field.name, value.toString().left(60)));
}

// An empty text or empty byte array counts as blank, so setting "" stores NULL and never an empty
// string.
bool isBlank(const QVariant& value) {
    if (!value.isValid() || value.isNull())
        return true;
    const int type = value.metaType().id();
    if (type == QMetaType::QString)
        return value.toString().isEmpty();
    if (type == QMetaType::QByteArray)
        return value.toByteArray().isEmpty();
    return false;
}

// A double is accepted only when it has no fraction (3.0 gives 3, 3.5 fails). Text is trimmed and
// then parsed, and other types go through toLongLong. The result must lie between low and high;
// for example, 40000 fails for a Short field, whose range is -32768 to 32767.
QVariant integerValue(const FieldDef& field, const QVariant& value, qint64 low, qint64 high) {
    bool ok = false;
    qint64 n = 0;
    const int type = value.metaType().id();
    if (type == QMetaType::Double || type == QMetaType::Float) {
        const double d = value.toDouble();
        ok = d == double(qint64(d));
        n = qint64(d);
    } else if (type == QMetaType::QString) {
        n = value.toString().trimmed().toLongLong(&ok);
    } else {
        n = value.toLongLong(&ok);
    }
    if (!ok || n < low || n > high)
        badValue(field, value);
    return QVariant(n);
}

// Text is matched after trimming and in any case: TRUE, T, Y or YES, and FALSE, F, N or NO. Any
// other text fails, even text that QVariant could convert to bool. Other types go through
// QVariant's bool conversion. The value is stored as the integer 1 or 0.
QVariant logicalValue(const FieldDef& field, const QVariant& value) {
    if (value.metaType().id() == QMetaType::QString) {
        const QString text = value.toString().trimmed().toUpper();
        if (text == u"TRUE" || text == u"T" || text == u"Y" || text == u"YES")
            return QVariant(qint64(1));
        if (text == u"FALSE" || text == u"F" || text == u"N" || text == u"NO")
            return QVariant(qint64(0));
        badValue(field, value);
    }
    if (!value.canConvert<bool>())
        badValue(field, value);
    return QVariant(qint64(value.toBool() ? 1 : 0));
}

// A stamp keeps only its date, and text must be an ISO date. The date is stored in kDateFormat.
QVariant dateValue(const FieldDef& field, const QVariant& value) {
    QDate date;
    if (value.metaType().id() == QMetaType::QDateTime)
        date = value.toDateTime().date();
    else if (value.metaType().id() == QMetaType::QString)
        date = QDate::fromString(value.toString().trimmed(), Qt::ISODate);
    else
        date = value.toDate();
    if (!date.isValid())
        badValue(field, value);
    return QVariant(date.toString(QLatin1String(kDateFormat)));
}

// A stamp keeps only its time, and text must be an ISO time, milliseconds allowed. The time is
// stored in kTimeFormat with milliseconds.
QVariant timeValue(const FieldDef& field, const QVariant& value) {
    QTime time;
    if (value.metaType().id() == QMetaType::QDateTime)
        time = value.toDateTime().time();
    else if (value.metaType().id() == QMetaType::QString)
        time = QTime::fromString(value.toString().trimmed(), Qt::ISODateWithMs);
    else
        time = value.toTime();
    if (!time.isValid())
        badValue(field, value);
    return QVariant(time.toString(QLatin1String(kTimeFormat)));
}

// A date on its own becomes the stamp of the start of that day, and text must be an ISO stamp.
QVariant stampValue(const FieldDef& field, const QVariant& value) {
    QDateTime stamp;
    if (value.metaType().id() == QMetaType::QString)
        stamp = QDateTime::fromString(value.toString().trimmed(), Qt::ISODateWithMs);
    else if (value.metaType().id() == QMetaType::QDate)
        stamp = value.toDate().startOfDay();
    else
        stamp = value.toDateTime();
    if (!stamp.isValid())
        badValue(field, value);
    return QVariant(stamp.toString(QLatin1String(kStampFormat)));
}

} // namespace

// Converts a value given for a field into the form stored for the field's type, and returns an
// invalid variant for a blank value. The length of Alpha text is counted in QString units and
// checked only when checkSize is set; for example, "abcdef" fails for a field of size 5. Graphic
// and Binary accept only byte arrays.
QVariant toStored(const FieldDef& field, const QVariant& value, bool checkSize) {
    if (isBlank(value))
        return QVariant();
    switch (field.type) {
    case FieldType::Alpha: {
        const QString text = value.toString();
        if (checkSize && text.size() > field.size)
            throw DbError(ValueTooLong, QStringLiteral("Value too long for field %1 (at most %2 "
                                                       "characters)")
                                            .arg(field.name, QString::number(field.size)));
        return QVariant(text);
    }
    case FieldType::Memo:
        return QVariant(value.toString());
    case FieldType::Long:
        return integerValue(field, value, INT32_MIN, INT32_MAX);
    case FieldType::Short:
        return integerValue(field, value, INT16_MIN, INT16_MAX);
    case FieldType::Number:
    case FieldType::Money: {
        bool ok = false;
        const double d = value.metaType().id() == QMetaType::QString
                             ? value.toString().trimmed().toDouble(&ok)
                             : value.toDouble(&ok);
        if (!ok)
            badValue(field, value);
        return QVariant(d);
    }
    case FieldType::Date:
        return dateValue(field, value);
    case FieldType::Time:
        return timeValue(field, value);
    case FieldType::Timestamp:
        return stampValue(field, value);
    case FieldType::Logical:
        return logicalValue(field, value);
    case FieldType::Graphic:
    case FieldType::Binary:
        if (value.metaType().id() == QMetaType::QByteArray)
            return value;
        badValue(field, value);
    }
    // Reached for a field type that the switch does not list.
    badValue(field, value);
}

// Dates are read for every record shown, so the stored form is parsed by hand.
static QDate parseIsoDate(const QString& text) {
    if (text.size() != 10 || text.at(4) != u'-' || text.at(7) != u'-')
        return QDate::fromString(text, Qt::ISODate);
    auto number = [&](int from, int length) {
        int value = 0;
        for (int i = from; i < from + length; ++i) {
            const int digit = text.at(i).unicode() - '0';
            if (digit < 0 || digit > 9)
                return -1;
            value = value * 10 + digit;
        }
        return value;
    };
    return QDate(number(0, 4), number(5, 2), number(8, 2));
}

// Reverse of toStored: NULL gives the blank invalid variant, Long and Short narrow to int, Logical
// is true for any nonzero value, and date and time text is parsed back.
QVariant fromStored(const FieldDef& field, const QVariant& stored) {
    if (!stored.isValid() || stored.isNull())
        return QVariant();
    switch (field.type) {
    case FieldType::Alpha:
    case FieldType::Memo:
        return QVariant(stored.toString());
    case FieldType::Long:
    case FieldType::Short:
        return QVariant(int(stored.toLongLong()));
    case FieldType::Number:
    case FieldType::Money:
        return QVariant(stored.toDouble());
    case FieldType::Date:
        return QVariant(parseIsoDate(stored.toString()));
    case FieldType::Time:
        return QVariant(QTime::fromString(stored.toString(), Qt::ISODateWithMs));
    case FieldType::Timestamp:
        return QVariant(QDateTime::fromString(stored.toString(), Qt::ISODateWithMs));
    case FieldType::Logical:
        return QVariant(stored.toLongLong() != 0);
    case FieldType::Graphic:
    case FieldType::Binary:
        return QVariant(stored.toByteArray());
    }
    // A field type that the switch does not list returns the stored value unchanged.
    return stored;
}

// ---- metadata -------------------------------------------------------------------------------

QString records(const QString& schema) {
    // The quoted schema and record table name, so the same statements work on main and on a unit's
    // attached schemas.
    return quoteIdentifier(schema) + QLatin1Char('.') + quoteIdentifier(recordTableName());
}

// Types that are not listed, among them Alpha, Memo and the date and time types, get TEXT, which
// matches the text that toStored writes for them.
QString columnDecl(const FieldDef& field) {
    switch (field.type) {
    case FieldType::Long:
    case FieldType::Short:
    case FieldType::Logical:
        return QStringLiteral("INTEGER");
    case FieldType::Number:
    case FieldType::Money:
        return QStringLiteral("REAL");
    case FieldType::Graphic:
    case FieldType::Binary:
        return QStringLiteral("BLOB");
    default:
        return QStringLiteral("TEXT");
    }
}

// Creates the engine index for one IndexDef and records it in the same schema's qv_indexes. When
// no run is given, each statement is prepared and run on db. The primary key is named qv_primary
// and is unique even when its unique flag is clear; other indexes are named qv_index_N, where N is
// the caller's number.
void createEngineIndex(sqlite3* db, const TableDef& def, const IndexDef& index, int number,
                       const QString& schema, RunStatement run) {
    if (!run) {
        run = [db](const QString& sql, const QVariantList& values) {
            Stmt stmt(db, sql);
            stmt.bindAll(values);
            stmt.run();
        };
    }
    QStringList columns;
    for (const QString& name : index.fields)
        columns << quoteIdentifier(name);
    // Other indexes are named by the number passed in, so the caller has to keep numbers distinct
    // within a table; writeDefinition passes 1-based positions.
    const QString engineName =
        index.primary ? QStringLiteral("qv_primary") : QStringLiteral("qv_index_%1").arg(number);
    const bool unique = index.primary || index.unique;
    const QString prefix = quoteIdentifier(schema) + QLatin1Char('.');
    run(QStringLiteral("CREATE %1INDEX %2%3 ON %4 (%5)")
            .arg(unique ? QStringLiteral("UNIQUE ") : QString(), prefix,
                 quoteIdentifier(engineName), quoteIdentifier(recordTableName()),
                 columns.join(u", ")),
        {});
    // Field names are joined with a separator that no name holds.
    run(QStringLiteral("INSERT INTO %1qv_indexes (name, engine_name, is_primary, is_unique, "
                       "fields) VALUES (?, ?, ?, ?, ?)")
            .arg(prefix),
        {index.primary && index.name.isEmpty() ? QVariant() : QVariant(index.name), engineName,
         qint64(index.primary), qint64(unique), index.fields.join(QChar(0x1f))});
    Q_UNUSED(def);
}

// Fills a database that has none of these tables. It creates qv_fields (one row per field),
// qv_indexes and qv_table (key and value settings), then the record table with one column per
// field, then the indexes in order, then format 1. When a hash is given, the salt and the hash are
// also stored as Latin-1 text.
void writeDefinition(sqlite3* db, const TableDef& def, const QByteArray& salt,
                     const QByteArray& hash) {
    Stmt(db, QStringLiteral("CREATE TABLE qv_fields (position INTEGER PRIMARY KEY, name TEXT "
                            "NOT NULL, type TEXT NOT NULL, size INTEGER NOT NULL, required "
                            "INTEGER NOT NULL)"))
        .run();
    Stmt(db, QStringLiteral("CREATE TABLE qv_indexes (name TEXT, engine_name TEXT NOT NULL, "
                            "is_primary INTEGER NOT NULL, is_unique INTEGER NOT NULL, fields "
                            "TEXT NOT NULL)"))
        .run();
    Stmt(db, QStringLiteral("CREATE TABLE qv_table (key TEXT PRIMARY KEY, value)")).run();
    QStringList columns;
    Stmt insertField(db, QStringLiteral("INSERT INTO qv_fields VALUES (?, ?, ?, ?, ?)"));
    for (int i = 0; i < def.fields.size(); ++i) {
        const FieldDef& f = def.fields[i];
        columns << quoteIdentifier(f.name) + QLatin1Char(' ') + columnDecl(f);
        insertField.bind(1, qint64(i));
        insertField.bind(2, f.name);
        // The field type's character value is stored as a one-character text, which storedField
        // reads back the same way.
        insertField.bind(3, QString(QChar(static_cast<char>(f.type))));
        insertField.bind(4, qint64(f.size));
        insertField.bind(5, qint64(f.required));
        insertField.run();
    }
    Stmt(db, QStringLiteral("CREATE TABLE %1 (%2)")
                 .arg(quoteIdentifier(recordTableName()), columns.join(u", ")))
        .run();
    // Numbers start at 1, and each index row goes into qv_indexes in this order, which
    // readDefinition reads back by rowid.
    for (int i = 0; i < def.indexes.size(); ++i)
        createEngineIndex(db, def, def.indexes[i], i + 1);
    Stmt setting(db, QStringLiteral("INSERT INTO qv_table VALUES (?, ?)"));
    setting.bind(1, QStringLiteral("format"));
    setting.bind(2, qint64(1));
    setting.run();
    // Without a hash, no salt is stored either, so checkPassword finds an empty hash and asks for
    // no password.
    if (!hash.isEmpty()) {
        setting.bind(1, QStringLiteral("salt"));
        setting.bind(2, QString::fromLatin1(salt));
        setting.run();
        setting.bind(1, QStringLiteral("hash"));
        setting.bind(2, QString::fromLatin1(hash));
        setting.run();
    }
}

namespace {

[[noreturn]] void damagedTable() {
    throw DbError(EngineError, errorText(QStringLiteral("Corrupt table."), currentTable));
}

// A stored value of the definition, of the engine type it was written with; anything else is
// damage.
QString storedText(sqlite3_stmt* stmt, int column) {
    // The value must have the engine type TEXT exactly; for example, an integer where text was
    // written counts as damage.
    if (sqlite3_column_type(stmt, column) != SQLITE_TEXT)
        damagedTable();
    return columnStored(stmt, column).toString();
}

// A value that is not an integer, or that lies outside low to high, counts as damage.
qint64 storedInteger(sqlite3_stmt* stmt, int column, qint64 low, qint64 high) {
    if (sqlite3_column_type(stmt, column) != SQLITE_INTEGER)
        damagedTable();
    const qint64 value = sqlite3_column_int64(stmt, column);
    if (value < low || value > high)
        damagedTable();
    return value;
}

bool storedFlag(sqlite3_stmt* stmt, int column) {
    return storedInteger(stmt, column, 0, 1) != 0;
}

// Reads one row of qv_fields in the column order name, type, size, required. The size must lie
// between 0 and 255.
FieldDef storedField(sqlite3_stmt* stmt) {
    FieldDef f;
    f.name = storedText(stmt, 0);
    // A code the store does not know is refused with the rest of the definition.
    const QString code = storedText(stmt, 1);
    if (code.size() != 1)
        damagedTable();
    f.type = static_cast<FieldType>(code.at(0).toLatin1());
    f.size = int(storedInteger(stmt, 2, 0, 255));
    f.required = storedFlag(stmt, 3);
    return f;
}

// The engine's indexes on the records: by name, whether unique and their columns in order.
struct EngineIndex {
    bool unique = false;
    QStringList columns;
};

// The records' columns and the engine's indexes on them.
struct EngineLayout {
    QSet<QString> columns;
    QHash<QString, EngineIndex> indexes;
};

// Collects the record table's columns and its engine indexes with one UNION ALL query: column rows
// carry NULL as the index name, and index rows come one per indexed column with its seqno. Columns
// are placed by seqno, so rows may come in any order; for example, seqno 1 arriving before seqno 0
// grows the list to 2 and fills slot 1 first.
EngineLayout engineLayout(sqlite3* db, const QString& schema) {
    EngineLayout layout;
    // One statement and no sorting: a sort would cost the engine a temporary table at every
    // open. Rows of columns have no index name.
    Stmt list(db, QStringLiteral("SELECT NULL, 0, 0, name FROM pragma_table_info(?1, ?2) UNION "
                                 "ALL SELECT l.name, l.\"unique\", i.seqno, i.name FROM "
                                 "pragma_index_list(?1, ?2) AS l, pragma_index_info(l.name, ?2) "
                                 "AS i"));
    list.bind(1, recordTableName());
    list.bind(2, schema);
    while (list.step()) {
        const QString column = columnStored(list.get(), 3).toString();
        if (sqlite3_column_type(list.get(), 0) == SQLITE_NULL) {
            layout.columns.insert(column);
            continue;
        }
        EngineIndex& index = layout.indexes[columnStored(list.get(), 0).toString()];
        index.unique = sqlite3_column_int(list.get(), 1) != 0;
        const int position = sqlite3_column_int(list.get(), 2);
        // A seqno must lie between 0 and the engine's column limit, which also bounds the resize
        // below.
        if (position < 0 || position >= sqlite3_limit(db, SQLITE_LIMIT_COLUMN, -1))
            damagedTable();
        if (index.columns.size() <= position)
            index.columns.resize(position + 1);
        index.columns[position] = column;
    }
    return layout;
}

// Whether the definition can serve the table: a definition the store would make a table from,
// each field a column of the records, each index served by an engine index of its fields (a
// unique one for a unique index) and the primary key unique.
bool servesTable(sqlite3* db, const QString& schema, const TableDef& def,
                 const QStringList& engineNames) {
    // A definition that validate rejects is not one the store could have made a table from.
    try {
        def.validate();
    } catch (const DbError&) {
        return false;
    }
    const EngineLayout engine = engineLayout(db, schema);
    for (const FieldDef& f : def.fields) {
        if (!engine.columns.contains(f.name))
            return false;
    }
    for (int i = 0; i < def.indexes.size(); ++i) {
        const IndexDef& index = def.indexes[i];
        // engineNames runs parallel to def.indexes, one entry per index in the same order.
        const auto served = engine.indexes.constFind(engineNames[i]);
        // A primary key read back without its unique flag cannot have come from createEngineIndex,
        // which stores is_unique 1 for it. Columns must match in order, so an index on (A, B) is
        // not served by an engine index on (B, A).
        if ((index.primary && !index.unique) || served == engine.indexes.constEnd() ||
            served->columns != index.fields || served->unique != index.unique)
            return false;
    }
    return true;
}

} // namespace

// Reads the fields by position and the indexes in the order they were written, then checks them
// against the record table with servesTable. A failure while reading or a mismatch is raised as
// Corrupt table, except that a busy or unreadable table is raised as such.
TableDef readDefinition(sqlite3* db, const QString& schema) {
    TableDef def;
    QStringList engineNames;
    const QString prefix = quoteIdentifier(schema) + QLatin1Char('.');
    try {
        Stmt fields(db, QStringLiteral("SELECT name, type, size, required FROM %1qv_fields ORDER "
                                       "BY position")
                            .arg(prefix));
        while (fields.step())
            def.fields << storedField(fields.get());
        Stmt indexes(db, QStringLiteral("SELECT name, is_primary, is_unique, fields, engine_name "
                                        "FROM %1qv_indexes ORDER BY rowid")
                             .arg(prefix));
        while (indexes.step()) {
            IndexDef index;
            index.primary = storedFlag(indexes.get(), 1);
            // An unnamed primary key is stored without a name.
            if (!index.primary || sqlite3_column_type(indexes.get(), 0) != SQLITE_NULL)
                index.name = storedText(indexes.get(), 0);
            index.unique = storedFlag(indexes.get(), 2);
            // A stored list with no separator gives a single field.
            index.fields = storedText(indexes.get(), 3).split(QChar(0x1f));
            engineNames << storedText(indexes.get(), 4);
            def.indexes << index;
        }
        if (!servesTable(db, schema, def, engineNames))
            damagedTable();
    } catch (const DbError& error) {
        // A table that is busy or cannot be read says so; any other failure to read the
        // definition is damage.
        if (error.code() == TableInUse || error.code() == FileError)
            throw;
        // A damage error thrown inside the try also lands here and is raised again the same way.
        damagedTable();
    }
    return def;
}

// The scalar subqueries always yield exactly one row, so the result of step is not checked. A
// missing key reads as NULL and gives an empty salt or hash.
void readPassword(sqlite3* db, const QString& schema, QByteArray* salt, QByteArray* hash) {
    // Each key looked up alone: a list of keys would cost the engine a temporary table at every
    // open.
    Stmt read(db, QStringLiteral("SELECT (SELECT value FROM %1.qv_table WHERE key = 'salt'), "
                                 "(SELECT value FROM %1.qv_table WHERE key = 'hash')")
                      .arg(quoteIdentifier(schema)));
    read.step();
    *salt = columnStored(read.get(), 0).toString().toLatin1();
    *hash = columnStored(read.get(), 1).toString().toLatin1();
}

// A table with no stored hash opens without a password; otherwise the session must hold a password
// that matches the salt and hash.
void checkPassword(sqlite3* db, const QString& schema, const QString& table) {
    QByteArray salt, hash;
    readPassword(db, schema, &salt, &hash);
    if (!hash.isEmpty() && !Session::instance().passwordMatches(salt, hash))
        throw DbError(PasswordRequired, errorText(QStringLiteral("Invalid password."), table));
}

// ---- locks ----------------------------------------------------------------------------------

namespace {

// One registry for the whole process, guarded by mutex. openTransactions counts the transactions
// open on any connection. Lock descriptors released while that count is above zero wait in
// pendingCloses.
struct LockRegistry {
    QMutex mutex;
    int openTransactions = 0;
    QVector<int> pendingCloses;
    // The files the unit of work holds, by device and inode, and the lock descriptors of them
    // that wait for the unit's end.
    QSet<QPair<quint64, quint64>> unitFiles;
    QVector<int> unitCloses;
};

LockRegistry& registry() {
    static LockRegistry instance;
    return instance;
}

// Identifies a file by device and inode, so two different paths to the same file compare equal.
QPair<quint64, quint64> fileId(const struct stat& info) {
    return {quint64(info.st_dev), quint64(info.st_ino)};
}

// Open transactions are checked first. After that, a descriptor whose file the unit holds waits
// for unitFilesReleased even when no transaction is open; the file is found through fstat on the
// descriptor itself.
void closeLater(int fd) {
    LockRegistry& r = registry();
    QMutexLocker lock(&r.mutex);
    if (r.openTransactions > 0) {
        r.pendingCloses << fd;
        return;
    }
    struct stat info;
    if (!r.unitFiles.isEmpty() && ::fstat(fd, &info) == 0 && r.unitFiles.contains(fileId(info))) {
        r.unitCloses << fd;
        return;
    }
    ::close(fd);
}

} // namespace

// Each call must be matched by one call to transactionEnded, as DefinitionRead does.
void transactionStarted() {
    LockRegistry& r = registry();
    QMutexLocker lock(&r.mutex);
    ++r.openTransactions;
}

// Only the end of the last open transaction closes the waiting descriptors. For example, with two
// transactions open, the first end leaves the count at 1 and returns, and the second end brings it
// to 0 and closes them. The count is reset to 0 so that an unmatched extra end cannot leave it
// negative.
void transactionEnded() {
    LockRegistry& r = registry();
    QMutexLocker lock(&r.mutex);
    if (--r.openTransactions > 0)
        return;
    r.openTransactions = 0;
    for (int fd : std::as_const(r.pendingCloses))
        ::close(fd);
    r.pendingCloses.clear();
}

// A path that cannot be stat'ed gives an empty FileId and registers nothing.
FileId unitFileHeld(const QString& nativePath) {
    struct stat info;
    if (::stat(QFile::encodeName(nativePath).constData(), &info) != 0)
        return {};
    unitFileHeldAgain(fileId(info));
    return fileId(info);
}

void unitFileHeldAgain(const FileId& id) {
    if (id == FileId())
        return;
    LockRegistry& r = registry();
    QMutexLocker lock(&r.mutex);
    r.unitFiles.insert(id);
}

// The unit's descriptors are closed now, or moved to pendingCloses if a transaction is still open.
void unitFilesReleased() {
    LockRegistry& r = registry();
    QMutexLocker lock(&r.mutex);
    r.unitFiles.clear();
    for (int fd : std::as_const(r.unitCloses)) {
        if (r.openTransactions > 0)
            r.pendingCloses << fd;
        else
            ::close(fd);
    }
    r.unitCloses.clear();
}

TableLock& TableLock::operator=(TableLock&& other) noexcept {
    if (this != &other) {
        release();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

// Any lock held earlier is released first. The file is opened only to hold a flock on it, shared
// for Shared and exclusive for Exclusive, and the flock never waits (LOCK_NB), so a conflicting
// holder makes the call fail at once with TableInUse. The call is retried only when interrupted by
// a signal.
void TableLock::acquire(const QString& nativePath, OpenMode mode, const QString& table) {
    release();
    // A table that a unit cut off earlier has still to change is not used until it has.
    unitwork::refuseIfWaiting(nativePath, table);
    // Tables that a run of units keeps attached between its units are let go of first: their
    // shared locks would refuse this process its own exclusive use of any of them.
    if (mode == OpenMode::Exclusive && !unitwork::active())
        unitwork::letGoOfKept();
    // O_CLOEXEC keeps a program started by this process from inheriting the descriptor, and with
    // it the lock.
    const int fd = ::open(QFile::encodeName(nativePath).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            throw DbError(TableNotFound, errorText(QStringLiteral("Table does not exist."), table));
        throw DbError(FileError, errorText(errno == EACCES || errno == EPERM
                                               ? engine::accessDeniedText()
                                               : QStringLiteral("Cannot open the table."),
                                           table));
    }
    const int operation = (mode == OpenMode::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
    int rc;
    do {
        rc = ::flock(fd, operation);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        // A descriptor that could not be locked still goes through closeLater, because closing it
        // at once could release locks this process's connections hold on the same file.
        closeLater(fd);
        throw DbError(TableInUse, errorText(QStringLiteral("Table is busy."), table));
    }
    fd_ = fd;
}

// Closes the descriptor at once, bypassing the registry and without an explicit unlock.
void TableLock::abandon() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

// The flock is dropped at once, so others can take the file even while the descriptor itself waits
// in the registry to be closed.
void TableLock::release() {
    if (fd_ < 0)
        return;
    ::flock(fd_, LOCK_UN);
    closeLater(fd_);
    fd_ = -1;
}

// Gives the table a connection of its own on first use. A table opened through a unit's attached
// schema has no lock or handle yet, so the lock is taken if not held, a Database is opened, the
// read-only state is taken from it, and the unit schema is dropped. Later calls return the same
// Database.
Database& OpenTable::own() {
    if (!db.handle()) {
        setTableContext(table);
        if (!lock.held())
            lock.acquire(nativePath, mode, table);
        db = Database(nativePath);
        readOnly = db.readOnly();
        readOnlyReason = db.readOnlyReason();
        unitSchema.clear();
    }
    return db;
}

namespace {

// A read transaction on a table's own connection while its definition and password are read:
// the engine then takes and checks its lock on the file once, not at every statement.
class DefinitionRead {
public:
    // Does nothing when the connection is already inside a transaction. Otherwise the transaction
    // is counted before BEGIN, so lock descriptors released meanwhile wait, and the count is
    // undone if BEGIN fails.
    explicit DefinitionRead(sqlite3* db) {
        if (!sqlite3_get_autocommit(db))
            return;
        transactionStarted();
        if (sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK)
            db_ = db;
        else
            transactionEnded();
    }
    ~DefinitionRead() {
        if (!db_)
            return;
        // A transaction that only read ends without fail.
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        transactionEnded();
    }
    DefinitionRead(const DefinitionRead&) = delete;
    DefinitionRead& operator=(const DefinitionRead&) = delete;

private:
    sqlite3* db_ = nullptr;
};

} // namespace

// A Shared open of a table attached to the open unit of work reads its definition, password and
// read-only state through the unit's connection and takes no lock or handle. Otherwise the file is
// locked and opened. Its definition is then read on that file's own connection, or from the unit's
// schema when the unit holds the table, which is the case for an Exclusive open. The password is
// checked on the table's own file.
OpenTable openTable(const QString& table, OpenMode mode) {
    OpenTable result;
    setTableContext(table);
    result.table = table;
    result.mode = mode;
    result.nativePath = nativeTablePath(table);
    if (unitwork::deletedInUnit(result.nativePath))
        throw DbError(TableNotFound, errorText(QStringLiteral("Table does not exist."), table));
    // A table that the open unit of work has written is read as the unit sees it (an index
    // the unit added); one it holds takes no handle of its own.
    const QString schema =
        unitwork::active() ? unitwork::schemaOf(unitwork::keyOf(result.nativePath)) : QString();
    if (!schema.isEmpty() && mode == OpenMode::Shared) {
        sqlite3* unit = unitwork::handle();
        result.unitSchema = schema;
        result.def = readDefinition(unit, schema);
        checkPassword(unit, schema, table);
        // A table read through the unit is read-only when the unit's connection holds that schema
        // read-only, and the file is then asked for the reason.
        result.readOnly = sqlite3_db_readonly(unit, schema.toUtf8().constData()) == 1;
        if (result.readOnly)
            result.readOnlyReason = readOnlyFailureOf(QFile::encodeName(result.nativePath));
        return result;
    }
    result.lock.acquire(result.nativePath, mode, table);
    result.db = Database(result.nativePath);
    result.readOnly = result.db.readOnly();
    result.readOnlyReason = result.db.readOnlyReason();
    // Declared after the Database, because the read transaction is opened on its handle; it ends
    // at return, once the definition and password have been read.
    DefinitionRead read(result.db.handle());
    result.def = schema.isEmpty() ? readDefinition(result.db.handle())
                                  : readDefinition(unitwork::handle(), schema);
    checkPassword(result.db.handle(), QStringLiteral("main"), table);
    return result;
}

} // namespace qv::db::engine
