/*
 * Shared helpers for the maintenance dialogs: tables named through the QUORVELLA alias, volume
 * label writing, message and progress helpers, a hidden bold status panel, and the drive and
 * directory list widgets. DriveComboBox keeps each drive's bare letter as item data, so drive and
 * setDrive work on that data and not on the shown text. DirectoryListBox holds a single current
 * drive path in directory_; setDirectory normalises and checks it through the drive map, then
 * rebuilds the items with fill and passes the path to the label and to directoryChanged listeners.
 */
#include "maintain/maintwidgets.h"

#include "platform/ui/dialogs.h"

#include "core/tools.h"
#include "platform/db/session.h"
#include "platform/ui/dialogs.h"
#include "platform/win/drivemap.h"

#include "platform/ui/messagebox.h"
#include "platform/ui/windowsetup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QVBoxLayout>

namespace {

const QString AliasName = QStringLiteral("QUORVELLA");
constexpr int VolumeLabelLength = 11;

// "D:\PICS\" and "d:\pics" both give "D:\PICS"-like forms without the trailing backslash,
// except at the root.
QString withoutTrailingBackslash(QString path) {
    // Chops only down to three characters, so a root keeps its backslash: "D:\\" becomes "D:\",
    // and "D:\PICS\\" becomes "D:\PICS".
    while (path.size() > 3 && path.endsWith(QLatin1Char('\\')))
        path.chop(1);
    // A bare "D:" gets its root backslash, so every result names a directory and not a drive's
    // working directory.
    if (path.size() == 2 && path.at(1) == QLatin1Char(':'))
        path += QLatin1Char('\\');
    return path;
}

} // namespace

QString AliasTable(const QString& fileName) {
    return QLatin1Char(':') + AliasName + QLatin1Char(':') + fileName;
}

QString AliasDirectory() {
    const auto& session = qv::db::Session::instance();
    if (!session.hasAlias(AliasName))
        return {};
    return AddBackslash(session.aliasDirectory(AliasName));
}

bool WriteVolumeLabel(const QString& drive, const QString& label) {
    // A bare letter ("D") names its drive as well as a drive path does.
    if (drive.isEmpty() || !drive.at(0).isLetter())
        return false;
    // Only the first character counts, and the label is cut to the 11 characters a volume label
    // can hold.
    const QChar letter = drive.at(0).toUpper();
    return qv::win::setVolumeLabel(letter, label.left(VolumeLabelLength));
}

void LetPendingMessagesRun() {
    QCoreApplication::processEvents();
}

QString RecordProgress(const QString& what, qint64 n, qint64 m) {
    return what + QStringLiteral(" - Record ") + QString::number(n) + QStringLiteral(" of ") +
           QString::number(m);
}

QString FieldText(const qv::db::Cursor& cursor, const QString& field) {
    return cursor.value(field).toString();
}

void Inform(const QString& text) {
    qv::ui::showInformation(text);
}

bool AskYes(const QString& text) {
    return qv::ui::ask(text) == qv::ui::MsgResult::Yes;
}

void CentreOnScreen(QWidget* window) {
    qv::ui::centreOnScreen(window);
}

QLabel* WrappedLabel(QWidget* parent, const char* text) {
    auto* label = new QLabel(QString::fromLatin1(text), parent);
    label->setWordWrap(true);
    return label;
}

// The bold text label is created inside the panel and handed back through textLabel, which must
// point at a valid pointer.
QFrame* MakeStatusPanel(QWidget* parent, QLabel** textLabel, const QString& title) {
    auto* panel = new QFrame(parent);
    panel->setFrameShape(QFrame::Panel);
    panel->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(panel);
    if (!title.isEmpty())
        layout->addWidget(new QLabel(title, panel), 0, Qt::AlignCenter);
    *textLabel = new QLabel(panel);
    QFont bold = (*textLabel)->font();
    bold.setBold(true);
    (*textLabel)->setFont(bold);
    layout->addWidget(*textLabel, 0, Qt::AlignCenter);
    panel->hide();
    return panel;
}

DriveComboBox::DriveComboBox(QWidget* parent, bool upperCase)
    : QComboBox(parent), upperCase_(upperCase) {
    refill();
}

void DriveComboBox::refill() {
    // The chosen letter is read before clear() empties the list; signals stay blocked while the
    // items are rebuilt, so no change of selection is reported for those passing states.
    const QChar chosen = drive();
    blockSignals(true);
    clear();
    for (QChar letter : qv::win::driveLetters()) {
        const QChar shown = upperCase_ ? letter.toUpper() : letter.toLower();
        QString text = QString(shown) + QLatin1Char(':');
        const QString label = qv::win::volumeLabel(letter);
        if (!label.isEmpty())
            text += QStringLiteral(" [") + label + QLatin1Char(']');
        // The item data is the letter alone, in the shown case; drive() reads it back.
        addItem(text, QVariant(QString(shown)));
    }
    blockSignals(false);
    if (!chosen.isNull())
        setDrive(chosen);
}

QChar DriveComboBox::drive() const {
    const QString letter = currentData().toString();
    return letter.isEmpty() ? QChar() : letter.at(0);
}

bool DriveComboBox::setDrive(QChar letter) {
    for (int i = 0; i < count(); ++i) {
        // The comparison ignores case, so either case of a letter finds its item whatever
        // upperCase_ is.
        if (itemData(i).toString().compare(QString(letter), Qt::CaseInsensitive) == 0) {
            setCurrentIndex(i);
            return true;
        }
    }
    return false;
}

DirectoryListBox::DirectoryListBox(QWidget* parent) : QListWidget(parent) {
    connect(this, &QListWidget::itemDoubleClicked, this, &DirectoryListBox::enterItem);
}

bool DirectoryListBox::setDirectory(const QString& drivePath) {
    const QString path = withoutTrailingBackslash(drivePath);
    if (!qv::win::isDrivePath(path))
        return false;
    const QString native = qv::win::toNativePath(path);
    if (native.isEmpty() || !QFileInfo(native).isDir())
        return false;
    // The drive path as the directory exists, in the letter case the map gives back. A folder
    // that is also another drive's root comes back under that drive's letter: the list stays on
    // the drive it shows.
    QString exact = qv::win::toDrivePath(native);
    // When the map returns nothing, or gives another drive's letter, the path as given is kept.
    if (exact.isEmpty() || exact.at(0).toUpper() != path.at(0).toUpper())
        exact = path;
    // The letter comes from the caller's path and the rest from the map: "d:\pics" with a map
    // result "D:\Pics" gives "d:\Pics".
    exact = withoutTrailingBackslash(QString(path.at(0)) + exact.mid(1));
    directory_ = exact;
    fill();
    if (dirLabel_)
        dirLabel_->setText(directory_);
    emit directoryChanged(directory_);
    return true;
}

void DirectoryListBox::openAtFirstOf(const QStringList& drivePaths) {
    // The last dialog folder is tried after every given path; empty entries are skipped.
    for (const QString& dir : drivePaths + QStringList{qv::ui::lastDialogFolder()})
        if (!dir.isEmpty() && setDirectory(dir))
            return;
    setDirectory(QStringLiteral("C:\\"));
}

void DirectoryListBox::fill() {
    clear();
    // For "D:\PICS\2001" the root is "D:\" and the parts are PICS and 2001: the items become "D:\"
    // at depth 0, "PICS" indented by 2, "2001" by 4, and then the subdirectories at depth 3.
    const QString root = directory_.left(3);
    const QStringList parts = directory_.mid(3).split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    QString path = root;
    auto add = [this](const QString& text, const QString& target, int depth) {
        auto* item = new QListWidgetItem(QString(depth * 2, QLatin1Char(' ')) + text, this);
        // The item's data is its full drive path, which enterItem hands to setDirectory.
        item->setData(Qt::UserRole, target);
    };
    add(root, root, 0);
    for (int i = 0; i < parts.size(); ++i) {
        path = AddBackslash(path) + parts.at(i);
        add(parts.at(i), path, i + 1);
    }
    // The current directory's own item is selected before its subdirectories are appended below
    // it.
    setCurrentRow(count() - 1);
    const QDir dir(qv::win::toNativePath(directory_));
    const QStringList subdirs =
        dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QString& name : subdirs)
        add(name, AddBackslash(directory_) + name, int(parts.size()) + 1);
}

void DirectoryListBox::enterItem(QListWidgetItem* item) {
    if (item)
        setDirectory(item->data(Qt::UserRole).toString());
}
