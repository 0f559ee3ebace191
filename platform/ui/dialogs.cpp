#include "platform/ui/dialogs.h"

#include "platform/ui/messagebox.h"
#include "platform/ui/printsetup.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeDatabase>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalBlocker>
#include <QSortFilterProxyModel>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QUrl>
#include <QVBoxLayout>
#include <optional>
#include <utility>

namespace qv::ui {

namespace {

FileDialogResponder fileResponder;
DirectoryDialogResponder directoryResponder;
FontDialogResponder fontResponder;
PrinterDialogResponder printerResponder;
DialogPaths dialogPaths;
QString lastFolder;

QString nativeOf(const QString& drivePath) {
    return dialogPaths.toNative ? dialogPaths.toNative(drivePath) : drivePath;
}
QString driveOf(const QString& nativePath) {
    return dialogPaths.toDrive ? dialogPaths.toDrive(nativePath) : nativePath;
}

bool looksLikeDrivePath(const QString& text) {
    return text.size() >= 3 && text.at(0).isLetter() && text.at(1) == QLatin1Char(':') &&
           text.at(2) == QLatin1Char('\\');
}

// Qt reads a filter's patterns from the parentheses at its end. A text that already ends with
// its own patterns ("All files (*.*)") is taken as it is, not given them a second time.
QString qtFilterOf(const FileFilter& filter) {
    QString patterns = filter.pattern;
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    const QString named = QStringLiteral(" (") + patterns + QLatin1Char(')');
    for (const QString& own : {patterns, filter.pattern}) {
        const QString tail = QStringLiteral(" (") + own + QLatin1Char(')');
        if (filter.text.endsWith(tail))
            return filter.text.chopped(tail.size()) + named;
    }
    return filter.text + named;
}

// The patterns of a filter as Qt reads them: those in the parentheses at its end.
QStringList patternsOf(const QString& qtFilter) {
    const qsizetype open = qtFilter.lastIndexOf(QLatin1Char('('));
    const qsizetype close = qtFilter.lastIndexOf(QLatin1Char(')'));
    const QString inner =
        open >= 0 && close > open ? qtFilter.mid(open + 1, close - open - 1) : qtFilter;
    return inner.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// The kernel's own trees. What they hold is no file: reading /proc/kmsg waits for ever, /dev/zero
// has no end, and a file dialog that lists such a folder reads its entries to name their types,
// so it would stop the program at the first one. /dev/shm is the exception: a RAM disk that
// holds ordinary files (the work of programs that keep them in memory).
bool isKernelPath(const QString& hostPath) {
    static const QString roots[] = {QStringLiteral("/proc"), QStringLiteral("/sys"),
                                    QStringLiteral("/dev")};
    const QString path = QDir::cleanPath(hostPath);
    auto within = [&path](const QString& root) {
        return path == root || path.startsWith(root + QLatin1Char('/'));
    };
    if (within(QStringLiteral("/dev/shm")))
        return false;
    for (const QString& root : roots)
        if (within(root))
            return true;
    return false;
}

// A host path that is, or through its links leads into, one of the kernel's trees. A path that
// does not exist yet is judged by the nearest folder above it that does.
bool leadsIntoKernel(const QString& hostPath) {
    if (isKernelPath(hostPath))
        return true;
    QString rest;
    QFileInfo there(QDir::cleanPath(QFileInfo(hostPath).absoluteFilePath()));
    while (!there.exists() && !there.isSymLink() && !there.isRoot()) {
        rest = QLatin1Char('/') + there.fileName() + rest;
        there = QFileInfo(there.absolutePath());
    }
    const QString real = there.canonicalFilePath();
    return !real.isEmpty() && isKernelPath(real + rest);
}

// Neither a file nor a folder: a pipe, a socket or a device, which a reader waits on.
bool isDeviceLike(const QFileInfo& info) {
    return info.exists() && !info.isFile() && !info.isDir();
}

// A folder a dialog may open in: it is there, it is a folder, and it is none of the kernel's.
bool isUsableFolder(const QString& hostPath) {
    return !hostPath.isEmpty() && QFileInfo(hostPath).isDir() && !leadsIntoKernel(hostPath);
}

// The folder the program remembers, forgotten once it leads into the kernel's trees. (A folder
// that is gone may come back with its medium: it is only passed over while it is away.)
QString rememberedFolder() {
    if (!lastFolder.isEmpty() && leadsIntoKernel(nativeOf(lastFolder)))
        lastFolder.clear();
    return lastFolder;
}

// Where a dialog opens: the folder asked for when it can, else the last folder used, else drive
// C, the user's own (the home directory when no drive C is mapped); never the process's working
// directory, which means nothing to the user.
QString startFolder(const QString& initialDir) {
    for (const QString& drivePath : {initialDir, rememberedFolder(), QStringLiteral("C:\\")}) {
        if (drivePath.isEmpty())
            continue;
        const QString native = nativeOf(drivePath);
        if (isUsableFolder(native))
            return native;
    }
    return QDir::homePath();
}

// Qt's file dialog keeps its own memory in the user's QtProject settings (the last folder it
// visited, the folders before it, its places) and opens in that last folder before anyone can
// tell it where: a folder remembered there that is gone, or is one of the kernel's, would be
// listed at once (and /proc never finishes). Before each dialog the settings name the folder
// the program opens in, and keep of the earlier folders only those that can be opened; the
// places are the program's own drives, set once the dialog stands.
void steerQtDialogMemory(const QString& start) {
    QSettings settings(QSettings::UserScope, QStringLiteral("QtProject"));
    settings.beginGroup(QStringLiteral("FileDialog"));
    settings.setValue(QStringLiteral("lastVisited"), QUrl::fromLocalFile(start).toString());
    QStringList history;
    for (const QString& entry : settings.value(QStringLiteral("history")).toStringList()) {
        const QUrl url(entry);
        if (url.isLocalFile() && isUsableFolder(url.toLocalFile()))
            history << entry;
    }
    settings.setValue(QStringLiteral("history"), history);
    settings.remove(QStringLiteral("shortcuts"));
}

// The icons and types of the dialog's entries, judged by their names alone. Qt's own provider
// reads a file whose name it does not know to tell its type: a folder of photographs on a slow
// medium would be read file by file, and a file of the kernel's that never ends (/proc/kmsg)
// would stop the program, also when a path typed into the name box merely names it.
class TypesByName : public QFileIconProvider {
public:
    QIcon icon(const QFileInfo& info) const override {
        if (info.isDir())
            return QFileIconProvider::icon(info);
        if (!info.isFile())
            return QFileIconProvider::icon(QFileIconProvider::File);
        const QIcon themed = QIcon::fromTheme(mimeOf(info).iconName());
        return themed.isNull() ? QFileIconProvider::icon(QFileIconProvider::File) : themed;
    }
    QString type(const QFileInfo& info) const override {
        if (!info.isFile())
            return QFileIconProvider::type(info);
        const QMimeType mime = mimeOf(info);
        return mime.comment().isEmpty() ? mime.name() : mime.comment();
    }

private:
    static QMimeType mimeOf(const QFileInfo& info) {
        return QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchExtension);
    }
};

// What the dialog's views list: every entry but the kernel's trees and what is neither a file
// nor a folder, so that none of them can be opened by a click.
class OpenableEntries : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    // The file system model sorts its folders itself (folders first); the list keeps its order.
    void sort(int column, Qt::SortOrder order) override {
        if (sourceModel())
            sourceModel()->sort(column, order);
    }

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
        const auto* files = static_cast<const QFileSystemModel*>(sourceModel());
        const QFileInfo info = files->fileInfo(files->index(row, 0, parent));
        // Only a link is followed: any other entry is where it stands.
        if (info.isSymLink() ? leadsIntoKernel(info.absoluteFilePath())
                             : isKernelPath(info.absoluteFilePath()))
            return false;
        return !isDeviceLike(info);
    }
};

// Shows a host path as the drive path that names it.
class DrivePathDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QString displayText(const QVariant& value, const QLocale& locale) const override {
        const QString text = value.toString();
        if (text.startsWith(QLatin1Char('/'))) {
            const QString drive = driveOf(text);
            if (!drive.isEmpty())
                return drive;
        }
        return QStyledItemDelegate::displayText(value, locale);
    }
};

// The dialog's places are the drive roots: each is named by its drive path ("D:\\"), in the list
// and in its hint, never by the host folder it stands for.
class PlaceDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The drive path of a place; empty for a place that lies on no drive.
    static QString driveName(const QModelIndex& index) {
        // The sidebar keeps each place's URL in the role after Qt::UserRole.
        const QUrl url = index.data(Qt::UserRole + 1).toUrl();
        return url.isLocalFile() ? driveOf(url.toLocalFile()) : QString();
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        const QString drive = driveName(index);
        if (!drive.isEmpty())
            option->text = drive;
    }

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
        const QString drive = driveName(index);
        if (event->type() == QEvent::ToolTip && !drive.isEmpty()) {
            QToolTip::showText(event->globalPos(), drive, view);
            return true;
        }
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }
};

// Qt's own file dialog, speaking drive paths: it offers the drive roots as places, names the
// folder it shows by its drive path, takes a drive path typed into its name box, and refuses a
// host file that lies on no drive, since the catalogue could not name it. It opens in the
// folder it is given; it never lists the kernel's trees, pipes, sockets or devices, never opens
// or hands back anything in the kernel's trees, and never saves into a pipe.
class DriveFileDialog : public QFileDialog {
public:
    // start is a host folder that can be opened (startFolder); Qt's own memory is steered to it
    // before the dialog is made.
    DriveFileDialog(const QString& title, const QString& start)
        : QFileDialog((steerQtDialogMemory(start), QApplication::activeWindow()), title) {
        setOption(QFileDialog::DontUseNativeDialog);
        // The replace question is the program's own, in drive paths (accept).
        setOption(QFileDialog::DontConfirmOverwrite);
        // Shared by every dialog and never destroyed (not even after the application object):
        // each dialog's model asks it for icons from a thread of its own until the model ends.
        static TypesByName* const typesByName = new TypesByName;
        setIconProvider(typesByName);
        setProxyModel(new OpenableEntries(this));
        QList<QUrl> places;
        if (dialogPaths.driveRoots)
            for (const QString& root : dialogPaths.driveRoots()) {
                const QString native = nativeOf(root);
                if (!native.isEmpty())
                    places << QUrl::fromLocalFile(native);
            }
        if (!places.isEmpty())
            setSidebarUrls(places);
        if (auto* sidebar = findChild<QAbstractItemView*>(QStringLiteral("sidebar")))
            sidebar->setItemDelegate(new PlaceDelegate(sidebar));
        keepNamesOnPatternFilters();
        connect(this, &QFileDialog::directoryEntered, this, &DriveFileDialog::showFolder);
        if (QLineEdit* name = nameBox()) {
            // A completion list that drops down under the box takes the next click or Return
            // for itself, only to close: the Save or Open the user meant would need a second.
            name->setCompleter(nullptr);
            connect(name, &QLineEdit::textChanged, this, &DriveFileDialog::offerTypedDrivePaths);
        }
        // The folder box and its list name folders by their drive paths too.
        lookIn_ = findChild<QComboBox*>(QStringLiteral("lookInCombo"));
        if (lookIn_) {
            lookIn_->installEventFilter(this);
            lookIn_->view()->setItemDelegate(new DrivePathDelegate(lookIn_));
        }
        setDirectory(start);
        showFolder(directory().absolutePath());
    }

    // The folder shown, as a drive path; empty when it lies on no drive.
    QString driveFolder() const { return driveOf(directory().absolutePath()); }

    // Whether Save asks before it replaces a file that is there.
    void setAskBeforeReplacing(bool ask) { askBeforeReplacing_ = ask; }

    // The name box shows only the name of a drive path given as the file name; the dialog
    // opens in that file's folder when no folder was asked for.
    void offerName(const QString& fileName, const QString& initialDir) {
        QString name = fileName;
        if (looksLikeDrivePath(fileName)) {
            const qsizetype cut = fileName.lastIndexOf(QLatin1Char('\\'));
            name = fileName.mid(cut + 1);
            const QString folder = nativeOf(fileName.left(cut + 1));
            if (initialDir.isEmpty() && isUsableFolder(folder)) {
                setDirectory(folder);
                showFolder(directory().absolutePath());
            }
        }
        if (!name.isEmpty())
            selectFile(name);
    }

    void accept() override {
        // The box shows what the user typed, drive paths and all; Qt reads it only as host paths,
        // given to it for the moment it reads them. A dialog that stays open shows the typed
        // text again.
        QLineEdit* name = nameBox();
        const QString typed = name ? name->text() : QString();
        if (name && !translateTypedDrivePaths(name))
            return;
        const QString given = name ? name->text() : QString();
        acceptChecked();
        if (name && isVisible() && name->text() == given)
            name->setText(typed);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == lookIn_ && event->type() == QEvent::Paint) {
            paintFolderBox();
            return true;
        }
        return QFileDialog::eventFilter(watched, event);
    }

private:
    QLineEdit* nameBox() const { return findChild<QLineEdit*>(QStringLiteral("fileNameEdit")); }

    // What the name box names is checked in drive terms before Qt takes it, so every question
    // and refusal speaks the user's drive paths and nothing that blocks is handed on.
    void acceptChecked() {
        // What the name box holds is what the user asked for: clicking files writes their
        // names there, and a name typed after a click replaces them. A selection left in the
        // view from an earlier folder (the view's model fills in the background) must not
        // take the place of the names typed.
        QLineEdit* name = nameBox();
        auto* view = findChild<QAbstractItemView*>(QStringLiteral("listView"));
        if (name && view && view->selectionModel() && !name->text().trimmed().isEmpty())
            view->selectionModel()->clearSelection();
        const QStringList files = selectedFiles();
        for (const QString& file : files) {
            const QString drivePath = driveOf(file);
            if (drivePath.isEmpty()) {
                showError(file + QStringLiteral(" is on no drive."));
                return;
            }
            const QFileInfo info(file);
            if (leadsIntoKernel(file)) {
                showError(drivePath + QStringLiteral(" cannot be opened."));
                return;
            }
            // Writing into a pipe waits for a reader that never comes. (A pipe picked to be
            // read is handed on: the catalogue names it for what it is and never opens it.)
            if (acceptMode() == QFileDialog::AcceptSave && isDeviceLike(info)) {
                showError(drivePath +
                          QStringLiteral(" is a device, a pipe or a socket, not a file."));
                return;
            }
            // Qt's own words for a name that is not there, with the drive path typed.
            if (!info.exists() && fileMode() == QFileDialog::Directory) {
                showWarning(drivePath + QStringLiteral("\r\nDirectory not found.\r\nPlease "
                                                       "verify the correct directory name was "
                                                       "given."));
                return;
            }
            if (!info.exists() && fileMode() != QFileDialog::AnyFile) {
                showWarning(drivePath + QStringLiteral("\r\nFile not found.\r\nPlease verify "
                                                       "the correct file name was given."));
                return;
            }
        }
        if (askBeforeReplacing_ && acceptMode() == QFileDialog::AcceptSave && files.size() == 1 &&
            QFileInfo(files.first()).isFile() && !confirmReplacing(driveOf(files.first())))
            return;
        QFileDialog::accept();
    }

    // Choosing a filter in a save dialog makes Qt put the filter's extension on the name; a
    // filter for every file ("*.*") has no extension to give, so the name keeps its own
    // rather than turning into "name.*".
    void keepNamesOnPatternFilters() {
        auto* types = findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        auto* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!types || !name)
            return;
        connect(types, &QComboBox::currentIndexChanged, this,
                [this, name] { nameBeforeFilter_ = name->text(); });
        connect(types, &QComboBox::activated, this, [this, name](int index) {
            const QStringList patterns = patternsOf(nameFilters().value(index));
            const QString suffix =
                patterns.isEmpty() ? QString() : QFileInfo(patterns.first()).suffix();
            if (suffix.contains(QLatin1Char('*')) || suffix.contains(QLatin1Char('?')))
                name->setText(nameBeforeFilter_);
        });
    }

    QString nameBeforeFilter_;
    bool askBeforeReplacing_ = false;

    void paintFolderBox() {
        QStylePainter painter(lookIn_);
        QStyleOptionComboBox option;
        option.initFrom(lookIn_);
        option.editable = false;
        option.frame = true;
        const QString native = directory().absolutePath();
        const QString drive = driveOf(native);
        option.currentText = drive.isEmpty() ? native : drive;
        option.currentIcon = lookIn_->itemIcon(lookIn_->currentIndex());
        option.iconSize = lookIn_->iconSize();
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        painter.drawControl(QStyle::CE_ComboBoxLabel, option);
    }

    QComboBox* lookIn_ = nullptr;

    // The names in the box (one name, or several in double quotes), each drive path among them
    // given as the host path it stands for. A drive path whose drive is not ready is put in
    // *notReady and nothing comes back.
    std::optional<QStringList> typedHostParts(const QString& text, bool* changed,
                                              QString* notReady = nullptr) const {
        const QString typed = text.trimmed();
        const bool quoted = typed.startsWith(QLatin1Char('"'));
        // Between quotes the odd parts are the names, the even ones their separators.
        QStringList parts = quoted ? typed.split(QLatin1Char('"')) : QStringList{typed};
        *changed = false;
        for (qsizetype i = quoted ? 1 : 0; i < parts.size(); i += quoted ? 2 : 1) {
            if (!looksLikeDrivePath(parts[i]))
                continue;
            const QString native = nativeOf(parts[i]);
            if (native.isEmpty()) {
                if (notReady)
                    *notReady = parts[i];
                return std::nullopt;
            }
            parts[i] = native;
            *changed = true;
        }
        return parts;
    }

    // The name box holds one name or several in double quotes; each that is a drive path is
    // replaced by its host path. False when the accept ends here: a drive that is not ready
    // or a folder where nothing can be opened (the user is told), or a folder that has been
    // opened.
    bool translateTypedDrivePaths(QLineEdit* name) {
        const QString typed = name->text().trimmed();
        bool changed = false;
        QString notReady;
        const std::optional<QStringList> parts = typedHostParts(typed, &changed, &notReady);
        if (!parts) {
            showError(QStringLiteral("The drive of ") + notReady +
                      QStringLiteral(" is not ready."));
            return false;
        }
        if (!changed)
            return true;
        // A folder typed alone is opened, as a folder name typed in the box is, and the box
        // is emptied rather than left holding the host path; a directory dialog takes it.
        const QString first = parts->value(0);
        if (!typed.startsWith(QLatin1Char('"')) && fileMode() != QFileDialog::Directory &&
            QFileInfo(first).isDir()) {
            if (!isUsableFolder(first)) {
                showError(typed + QStringLiteral(" cannot be opened."));
                return false;
            }
            setDirectory(first);
            showFolder(directory().absolutePath());
            name->clear();
            return false;
        }
        // Quietly: Qt would look the host paths up in its list and, when the box has lost
        // the focus to the button clicked, write back only the name of the file it found
        // there.
        const QSignalBlocker quiet(name);
        name->setText(parts->join(QLatin1Char('"')));
        return true;
    }

    // Qt enables Open only for names it finds in the folder shown; a drive path typed names a
    // file elsewhere, which Open (and Return) must take as well.
    void offerTypedDrivePaths(const QString& text) {
        bool changed = false;
        const std::optional<QStringList> parts = typedHostParts(text, &changed);
        if (!parts || !changed)
            return;
        auto* buttons = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        if (!buttons)
            return;
        for (QAbstractButton* button : buttons->buttons())
            if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole)
                button->setEnabled(true);
    }

    // The folder box paints the folder's drive path and gives it as its hint.
    void showFolder(const QString& native) {
        const QString drive = driveOf(native);
        if (lookIn_) {
            lookIn_->setToolTip(drive.isEmpty() ? native : drive);
            lookIn_->update();
        }
    }
};

void rememberFolder(const DriveFileDialog& dialog) {
    const QString folder = dialog.driveFolder();
    if (!folder.isEmpty())
        setLastDialogFolder(folder);
}

FileDialogResult fileDialogOnScreen(const FileDialogRequest& request) {
    DriveFileDialog dialog(request.title, startFolder(request.initialDir));
    const bool save = request.mode == FileDialogMode::Save;
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(request.mode == FileDialogMode::OpenMultiple ? QFileDialog::ExistingFiles
                       : save                                       ? QFileDialog::AnyFile
                                                                    : QFileDialog::ExistingFile);
    dialog.setAskBeforeReplacing(request.overwritePrompt);
    QStringList filters;
    for (const FileFilter& filter : request.filters)
        filters << qtFilterOf(filter);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        dialog.selectNameFilter(
            filters.value(qBound(1, request.filterIndex, int(filters.size())) - 1));
    }
    // After the filter, which would otherwise put its own extension on the name.
    dialog.offerName(request.fileName, request.initialDir);
    FileDialogResult result;
    result.filterIndex = request.filterIndex;
    if (dialog.exec() != QDialog::Accepted)
        return result;
    rememberFolder(dialog);
    for (const QString& file : dialog.selectedFiles()) {
        const QString drivePath = driveOf(file);
        if (!drivePath.isEmpty())
            result.files << drivePath;
    }
    result.accepted = !result.files.isEmpty();
    const qsizetype chosen = filters.indexOf(dialog.selectedNameFilter());
    if (chosen >= 0)
        result.filterIndex = int(chosen) + 1;
    return result;
}

DirectoryDialogResult directoryDialogOnScreen(const DirectoryDialogRequest& request) {
    DriveFileDialog dialog(request.title, startFolder(request.initialDir));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    const QString chosen = driveOf(dialog.selectedFiles().first());
    if (chosen.isEmpty())
        return {};
    setLastDialogFolder(chosen);
    return {true, chosen};
}

// The font dialog: family, size within the caller's range, style, and the effects
// underline, strike-out and colour.
class FontDialog : public QDialog {
public:
    explicit FontDialog(const FontDialogRequest& request)
        : QDialog(QApplication::activeWindow()), request_(request) {
        setWindowTitle(request.title.isEmpty() ? QStringLiteral("Font") : request.title);
        auto* layout = new QVBoxLayout(this);
        auto* grid = new QGridLayout;
        layout->addLayout(grid);
        family_ = new QFontComboBox(this);
        if (request.scalableOnly)
            family_->setFontFilters(QFontComboBox::ScalableFonts);
        family_->setCurrentFont(request.initial.font);
        size_ = new QComboBox(this);
        const int low = request.minSize > 0 ? request.minSize : 6;
        const int high = request.maxSize > 0 ? request.maxSize : 72;
        for (int s = low; s <= high; ++s)
            size_->addItem(QString::number(s), s);
        const int initialSize = request.initial.font.pointSize();
        size_->setCurrentIndex(qBound(0, initialSize - low, int(size_->count()) - 1));
        bold_ = new QCheckBox(QStringLiteral("&Bold"), this);
        bold_->setChecked(request.initial.font.bold());
        italic_ = new QCheckBox(QStringLiteral("&Italic"), this);
        italic_->setChecked(request.initial.font.italic());
        // Each caption's letter takes the focus to its control (Alt+F, Alt+S, Alt+C), and only a
        // caption with a control of its own shows its '&' as that underlined letter.
        grid->addWidget(captionFor(QStringLiteral("&Font:"), family_), 0, 0);
        grid->addWidget(family_, 0, 1);
        grid->addWidget(captionFor(QStringLiteral("&Size:"), size_), 1, 0);
        grid->addWidget(size_, 1, 1);
        grid->addWidget(bold_, 2, 0);
        grid->addWidget(italic_, 2, 1);

        auto* effects = new QGroupBox(QStringLiteral("Effects"), this);
        auto* effectsLayout = new QGridLayout(effects);
        underline_ = new QCheckBox(QStringLiteral("&Underline"), effects);
        underline_->setChecked(request.initial.font.underline());
        strikeOut_ = new QCheckBox(QStringLiteral("Stri&keout"), effects);
        strikeOut_->setChecked(request.initial.font.strikeOut());
        colour_ = new QComboBox(effects);
        for (const QString& name : QColor::colorNames())
            colour_->addItem(name, QColor(name));
        colour_->insertItem(0, request.initial.colour.name(), request.initial.colour);
        colour_->setCurrentIndex(0);
        effectsLayout->addWidget(underline_, 0, 0);
        effectsLayout->addWidget(strikeOut_, 0, 1);
        effectsLayout->addWidget(captionFor(QStringLiteral("&Color:"), colour_), 1, 0);
        effectsLayout->addWidget(colour_, 1, 1);
        effects->setVisible(request.effects);
        layout->addWidget(effects);

        preview_ = new QLabel(QStringLiteral("AaBbYyZz"), this);
        preview_->setMinimumHeight(48);
        layout->addWidget(preview_);

        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        if (request.apply) {
            QPushButton* apply = buttons->addButton(QDialogButtonBox::Apply);
            connect(apply, &QPushButton::clicked, this, [this] { request_.apply(choice()); });
        }
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        layout->addWidget(buttons);

        for (QCheckBox* box : {bold_, italic_, underline_, strikeOut_})
            connect(box, &QCheckBox::toggled, this, &FontDialog::showPreview);
        connect(family_, &QFontComboBox::currentFontChanged, this, &FontDialog::showPreview);
        connect(size_, &QComboBox::currentIndexChanged, this, &FontDialog::showPreview);
        connect(colour_, &QComboBox::currentIndexChanged, this, &FontDialog::showPreview);
        showPreview();
    }

    FontChoice choice() const {
        FontChoice c;
        c.font = family_->currentFont();
        c.font.setPointSize(size_->currentData().toInt());
        c.font.setBold(bold_->isChecked());
        c.font.setItalic(italic_->isChecked());
        c.font.setUnderline(underline_->isChecked());
        c.font.setStrikeOut(strikeOut_->isChecked());
        c.colour = colour_->currentData().value<QColor>();
        return c;
    }

private:
    QLabel* captionFor(const QString& text, QWidget* control) {
        auto* caption = new QLabel(text, control->parentWidget());
        caption->setBuddy(control);
        return caption;
    }

    void showPreview() {
        const FontChoice c = choice();
        preview_->setFont(c.font);
        QPalette palette = preview_->palette();
        palette.setColor(QPalette::WindowText, c.colour);
        preview_->setPalette(palette);
    }

    FontDialogRequest request_;
    QFontComboBox* family_;
    QComboBox* size_;
    QCheckBox* bold_;
    QCheckBox* italic_;
    QCheckBox* underline_;
    QCheckBox* strikeOut_;
    QComboBox* colour_;
    QLabel* preview_;
};

} // namespace

QList<FileFilter> parseFileFilters(const QString& joined) {
    QList<FileFilter> filters;
    const QStringList parts = joined.split(QLatin1Char('|'));
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        filters.append({parts[i], parts[i + 1]});
    return filters;
}

FileDialogResult fileDialog(const FileDialogRequest& request) {
    return fileResponder ? fileResponder(request) : fileDialogOnScreen(request);
}

DirectoryDialogResult directoryDialog(const DirectoryDialogRequest& request) {
    return directoryResponder ? directoryResponder(request) : directoryDialogOnScreen(request);
}

FontDialogResult fontDialog(const FontDialogRequest& request) {
    if (fontResponder)
        return fontResponder(request);
    FontDialog dialog(request);
    if (dialog.exec() != QDialog::Accepted)
        return {false, request.initial};
    return {true, dialog.choice()};
}

bool printerSetupDialog(QPrinter* printer) {
    if (printerResponder)
        return printerResponder(printer);
    PrintSetupDialog dialog(printer, QApplication::activeWindow());
    return dialog.exec() == QDialog::Accepted;
}

FileDialogResponder setFileDialogResponder(FileDialogResponder responder) {
    return std::exchange(fileResponder, std::move(responder));
}
DirectoryDialogResponder setDirectoryDialogResponder(DirectoryDialogResponder responder) {
    return std::exchange(directoryResponder, std::move(responder));
}
FontDialogResponder setFontDialogResponder(FontDialogResponder responder) {
    return std::exchange(fontResponder, std::move(responder));
}
PrinterDialogResponder setPrinterDialogResponder(PrinterDialogResponder responder) {
    return std::exchange(printerResponder, std::move(responder));
}

void setDialogPathMapping(DialogPaths paths) {
    dialogPaths = std::move(paths);
}

QString hostPathOfDrivePath(const QString& drivePath) {
    return looksLikeDrivePath(drivePath) ? nativeOf(drivePath) : QString();
}

QString drivePathOfHostPath(const QString& hostPath) {
    return driveOf(hostPath);
}

bool confirmReplacing(const QString& drivePath) {
    return messageBox(MsgKind::Warning,
                      drivePath + QStringLiteral(" already exists.\r\nDo you want to replace it?"),
                      YesNo) == MsgResult::Yes;
}

QString lastDialogFolder() {
    return rememberedFolder();
}

void setLastDialogFolder(const QString& drivePath) {
    if (drivePath.isEmpty())
        lastFolder.clear();
    else
        lastFolder =
            drivePath.endsWith(QLatin1Char('\\')) ? drivePath : drivePath + QLatin1Char('\\');
}

void showTextWindow(const QString& title, const QString& text) {
    // A modal dialog that is open takes the window as its own, so that the window answers
    // while the dialog does.
    QWidget* owner = QApplication::activeModalWidget();
    auto* window = new QDialog(owner ? owner : QApplication::activeWindow());
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setObjectName(QStringLiteral("TextWindow"));
    window->setWindowTitle(title);
    auto* layout = new QVBoxLayout(window);
    auto* view = new QPlainTextEdit(window);
    view->setReadOnly(true);
    view->setLineWrapMode(QPlainTextEdit::NoWrap);
    view->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    view->setPlainText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    layout->addWidget(view);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, window);
    QObject::connect(buttons, &QDialogButtonBox::rejected, window, &QDialog::close);
    layout->addWidget(buttons);
    window->resize(640, 420);
    window->show();
}

} // namespace qv::ui
