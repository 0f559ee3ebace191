#include "support_endtoend.h"

#include "main/mainform.h"
#include "platform/db/cursor.h"
#include "platform/report/statuswindow.h"
#include "platform/win/drivemap.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QQueue>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>

namespace qv::e2e {

namespace {

const QString WallpaperDir = QStringLiteral("/usr/share/wallpapers");

// Copies the program directory of the build as an installation would be: its tables, help
// file, placeholder images and sample pictures (the binaries stay where the loader finds them).
void copyProgramDirectory(const QString& from, const QString& to) {
    QDir().mkpath(to);
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        const QString relative = QDir(from).relativeFilePath(info.filePath());
        if (info.isDir()) {
            QDir(to).mkpath(relative);
            continue;
        }
        if (info.isExecutable() || info.suffix() == QLatin1String("so"))
            continue;
        QFile::copy(info.filePath(), QDir(to).filePath(relative));
    }
}

struct ModalStep {
    QString className;
    QString title;
    std::function<void(QWidget*)> act;
    qint64 deadline;
};
QQueue<ModalStep> modalSteps;
QElapsedTimer modalClock;
bool modalPolling = false;
// The dialogs whose steps are running: a step drives its dialog until it returns.
QList<QPointer<QWidget>> drivenDialogs;

void pollModal();

void scheduleModalPoll() {
    QTimer::singleShot(20, qApp, &pollModal);
}

void pollModal() {
    if (modalSteps.isEmpty()) {
        modalPolling = false;
        return;
    }
    // The next poll is queued before the step runs: the step may open dialogs of its own.
    scheduleModalPoll();
    QWidget* modal = QApplication::activeModalWidget();
    ModalStep& step = modalSteps.head();
    if (modal && modal->isVisible() && modal->inherits(step.className.toLatin1().constData()) &&
        (step.title.isEmpty() || modal->windowTitle() == step.title)) {
        ModalStep taken = modalSteps.dequeue();
        if (!modalSteps.isEmpty())
            modalSteps.head().deadline = modalClock.elapsed() + 30000;
        QPointer<QWidget> guard(modal);
        drivenDialogs.append(guard);
        taken.act(modal);
        drivenDialogs.removeLast();
        return;
    }
    if (modalClock.elapsed() > step.deadline) {
        ADD_FAILURE() << "No " << step.className.toStdString() << " \"" << step.title.toStdString()
                      << "\" came; the modal window then was "
                      << (modal ? modal->metaObject()->className() : "none") << " \""
                      << (modal ? modal->windowTitle().toStdString() : std::string()) << "\"";
        modalSteps.clear();
        if (modal)
            QMetaObject::invokeMethod(modal, "reject", Qt::QueuedConnection);
    }
}

// The program's own message boxes are answered by the script and never reach the screen; a box
// that does is Qt's own (a file dialog's "file not found", say) and would wait for a user who
// is not there. It fails the test and is closed.
void closeStrayMessageBoxes() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box || !box->isVisible())
            continue;
        ADD_FAILURE() << "A message box of Qt's own came up: \"" << box->text().toStdString()
                      << "\"";
        box->reject();
    }
}

// A modal window that no step drives and no step waits for waits for a user who is not there:
// the test would hang in it. After a while it fails the test, named, and is closed, so that the
// test runs on to its end. A report's status window shows a run under way and closes with it.
QPointer<QWidget> unanswered;
QElapsedTimer unansweredFor;
constexpr qint64 UnansweredPatience = 20000;

void closeUnansweredModal() {
    QWidget* modal = QApplication::activeModalWidget();
    const bool driven = std::any_of(drivenDialogs.cbegin(), drivenDialogs.cend(),
                                    [modal](const QPointer<QWidget>& d) { return d == modal; });
    if (!modal || !modal->isVisible() || !modalSteps.isEmpty() || driven ||
        dynamic_cast<qv::report::StatusWindow*>(modal)) {
        unanswered = nullptr;
        return;
    }
    if (unanswered != modal) {
        unanswered = modal;
        unansweredFor.start();
        return;
    }
    if (unansweredFor.elapsed() < UnansweredPatience)
        return;
    ADD_FAILURE() << "The " << modal->metaObject()->className() << " \""
                  << modal->windowTitle().toStdString()
                  << "\" waited for an answer that no step of the test gives; it is closed";
    unanswered = nullptr;
    if (auto* dialog = qobject_cast<QDialog*>(modal))
        dialog->reject();
    else
        modal->close();
}

} // namespace

QString home() {
    return QDir::homePath();
}

QString hostPath(const QString& drivePath) {
    return qv::win::toNativePath(drivePath);
}

QString programHostDir() {
    return home() + QStringLiteral("/QUORV");
}

QStringList wallpaperNames() {
    QStringList names;
    for (const QString& name : QDir(WallpaperDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (QFileInfo(WallpaperDir + QLatin1Char('/') + name + "/contents/images/2560x1600.jpg")
                .isFile())
            names << name;
    return names;
}

static QString nativeForNewFile(const QString& drivePath) {
    const int cut = drivePath.lastIndexOf(QLatin1Char('\\'));
    const QString dir = hostPath(drivePath.left(cut + 1));
    EXPECT_FALSE(dir.isEmpty()) << drivePath.toStdString();
    QDir().mkpath(dir);
    return QDir(dir).filePath(drivePath.mid(cut + 1));
}

QByteArray copyPhoto(const QString& wallpaper, const QString& drivePath) {
    const QString source =
        WallpaperDir + QLatin1Char('/') + wallpaper + "/contents/images/2560x1600.jpg";
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "No wallpaper " << source.toStdString()
                      << " (scripts/setup installs plasma-workspace-wallpapers)";
        return {};
    }
    const QByteArray bytes = in.readAll();
    QFile out(nativeForNewFile(drivePath));
    EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(bytes);
    return bytes;
}

QByteArray writePng(const QString& drivePath, int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, width, height);
    gradient.setColorAt(0, Qt::darkBlue);
    gradient.setColorAt(1, Qt::yellow);
    painter.fillRect(image.rect(), gradient);
    painter.end();
    const QString native = nativeForNewFile(drivePath);
    EXPECT_TRUE(image.save(native, "PNG"));
    return readFile(drivePath);
}

QByteArray readFile(const QString& drivePath) {
    QFile file(hostPath(drivePath));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// ---------------------------------------------------------------------------------------------

Program::Program() {
    if (!QFileInfo(programHostDir()).isDir())
        copyProgramDirectory(
            qEnvironmentVariable("QV_PROGRAM_DIR", QStringLiteral(QV_TEST_PROGRAM_DIR)),
            programHostDir());
    ui_ = std::make_unique<qv::ui::ScriptedUi>(qv::ui::ScriptedUi::Dialogs::OnScreen);
    watchdog_ = new QTimer(qApp);
    QObject::connect(watchdog_, &QTimer::timeout, &closeStrayMessageBoxes);
    QObject::connect(watchdog_, &QTimer::timeout, &closeUnansweredModal);
    watchdog_->start(250);
    start();
}

Program::~Program() {
    stop();
    delete watchdog_;
}

QString Program::boxes() const {
    return ui_->texts().join(QStringLiteral(" | "));
}

void Program::start() {
    form_ = new TMainForm(programHostDir());
    form_->setAttribute(Qt::WA_DeleteOnClose);
    form_->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form_));
    settle(100);
}

void Program::stop() {
    modalSteps.clear();
    if (!form_)
        return;
    QPointer<TMainForm> form(form_);
    form_ = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != form && w->isVisible() && w->isWindow() && !qobject_cast<QMenu*>(w))
            w->close();
    if (form)
        form->close();
    settle(50);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (form)
        delete form.data();
}

void Program::restart() {
    ASSERT_NE(form_, nullptr);
    QPointer<TMainForm> form(form_);
    trigger(form_, QStringLiteral("FileExitItem"));
    waitFor([&] { return !form || !form->isVisible(); });
    form_ = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    start();
}

// ---------------------------------------------------------------------------------------------

bool waitFor(const std::function<bool()>& condition, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qWait(10);
    }
    return true;
}

void settle(int ms) {
    QTest::qWait(ms);
}

QAction* findAction(QWidget* window, const QString& objectName) {
    for (QAction* action : window->findChildren<QAction*>())
        if (action->objectName() == objectName)
            return action;
    return nullptr;
}

void trigger(QWidget* window, const QString& objectName) {
    QAction* action = findAction(window, objectName);
    ASSERT_NE(action, nullptr) << "no item " << objectName.toStdString();
    ASSERT_TRUE(action->isEnabled()) << "item " << objectName.toStdString() << " is disabled";
    action->trigger();
}

QAbstractButton* findButton(QWidget* parent, const QString& text) {
    for (QAbstractButton* b : parent->findChildren<QAbstractButton*>())
        if (b->isVisible() &&
            b->text().remove(QLatin1Char('&')) == QString(text).remove(QLatin1Char('&')))
            return b;
    return nullptr;
}

void click(QAbstractButton* button) {
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled()) << button->text().toStdString() << " is disabled";
    // A check box or radio button takes a click on its box or text, not on the empty space
    // that its layout may give it beside them.
    if (qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button))
        QTest::mouseClick(button, Qt::LeftButton, {},
                          QPoint(qMin(8, button->width() / 2), button->height() / 2));
    else
        QTest::mouseClick(button, Qt::LeftButton);
}

void click(QWidget* parent, const QString& buttonText) {
    QAbstractButton* button = findButton(parent, buttonText);
    ASSERT_NE(button, nullptr) << "no button " << buttonText.toStdString();
    click(button);
}

void clickIndex(QAbstractItemView* view, const QModelIndex& index,
                Qt::KeyboardModifiers modifiers) {
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(index.isValid());
    view->scrollTo(index);
    ASSERT_TRUE(waitFor([&] { return !view->visualRect(index).isEmpty(); }, 5000));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers,
                      view->visualRect(index).center());
    settle();
}

void clickRow(QAbstractItemView* grid, int row, Qt::KeyboardModifiers modifiers) {
    ASSERT_NE(grid, nullptr);
    ASSERT_GE(row, 0);
    clickIndex(grid, grid->model()->index(row, 0), modifiers);
}

int allRows(QAbstractItemView* grid) {
    QAbstractItemModel* model = grid->model();
    while (model->canFetchMore({}))
        model->fetchMore({});
    return model->rowCount();
}

int rowShowing(QAbstractItemView* grid, const QString& text) {
    QAbstractItemModel* model = grid->model();
    for (int row = 0; row < allRows(grid); ++row)
        for (int column = 0; column < model->columnCount(); ++column)
            if (model->index(row, column).data().toString().trimmed() == text)
                return row;
    return -1;
}

void typeInto(QWidget* widget, const QString& text, bool replace) {
    ASSERT_NE(widget, nullptr);
    // A user types into the focused control of the active window. Widgets read the focus
    // (Qt's file dialog keeps its view's selection and its name box apart while the box has
    // it), so the keys go only once the widget holds it; on a loaded machine the window may
    // take a while to become active.
    QWidget* window = widget->window();
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window, 5000))
        QApplication::setActiveWindow(window);
    widget->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(waitFor([widget] { return widget->hasFocus(); }, 10000))
        << "no focus for " << widget->metaObject()->className();
    if (replace) {
        if (auto* edit = qobject_cast<QLineEdit*>(widget))
            edit->selectAll();
        else
            QTest::keyClick(widget, Qt::Key_A, Qt::ControlModifier);
    }
    // Letters outside ASCII (ß, é, Cyrillic) come as a keyboard of their language gives them:
    // a key event carrying the character's text.
    for (const QChar c : text) {
        if (c.unicode() < 0x80)
            QTest::keyClick(widget, char(c.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

QList<QWidget*> visibleWidgets() {
    QList<QWidget*> found;
    for (QWidget* w : QApplication::allWidgets())
        if (w->isVisible())
            found << w;
    return found;
}

QWidget* activeModal() {
    return QApplication::activeModalWidget();
}

void onModal(const QString& className, const QString& title,
             const std::function<void(QWidget*)>& act, int timeoutMs) {
    if (!modalClock.isValid())
        modalClock.start();
    modalSteps.enqueue(
        {className, title, act, modalSteps.isEmpty() ? modalClock.elapsed() + timeoutMs : 0});
    if (!modalPolling) {
        modalPolling = true;
        scheduleModalPoll();
    }
}

bool modalStepsDone() {
    return modalSteps.isEmpty();
}

void answerFileDialog(QFileDialog* dialog, const QString& typed) {
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    // The dialog keeps its view's selection in step with the name box only while the box has
    // the focus, as it has when a user types there.
    typeInto(name, typed);
    QTest::keyClick(name, Qt::Key_Return);
}

QList<QVariantMap> rows(const QString& table) {
    QList<QVariantMap> result;
    qv::db::Cursor cursor(table);
    if (cursor.isEmpty())
        return result;
    cursor.first();
    do {
        QVariantMap row;
        for (int i = 0; i < cursor.fieldCount(); ++i)
            row.insert(cursor.fieldDef(i).name, cursor.value(i));
        result << row;
    } while (cursor.next());
    return result;
}

} // namespace qv::e2e

void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
