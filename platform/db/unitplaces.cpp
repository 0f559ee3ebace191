#include "platform/db/unitplaces.h"

#include "platform/win/uppercase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qv::db::unitplaces {

namespace {

QByteArray encodedPath(const QString& path) {
    return QFile::encodeName(path);
}

// The folder with every link resolved; empty when it is not there (or not a folder).
QString realFolder(const QString& folder) {
    char* real = ::realpath(encodedPath(folder).constData(), nullptr);
    if (!real)
        return {};
    const QString resolved = QFile::decodeName(real);
    std::free(real);
    return resolved;
}

// A folder as found now: links and ".." resolved when it is there, else as written.
QString resolvedFolder(const QString& folder) {
    const QString clean = QDir::cleanPath(folder);
    const QString real = realFolder(clean);
    return real.isEmpty() ? clean : real;
}

// A folder as written and as found now: a place matches either.
void addFolder(QSet<QString>& set, const QString& folder) {
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder))
        return;
    set.insert(QDir::cleanPath(folder));
    set.insert(resolvedFolder(folder));
}

const QRegularExpression& namePattern(FileKind kind) {
    static const QRegularExpression table(QStringLiteral("^[^/]+\\.DB$"),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression aside(QStringLiteral("^[^/]+\\.DB\\.qv[0-9]+-[0-9]+\\.aside$"),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression temporary(QStringLiteral("^[^/]+\\.DB\\.qv[0-9]+\\.tmp$"),
                                              QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression label(QStringLiteral("^\\.volume-label$"));
    static const QRegularExpression labelCopy(
        QStringLiteral("^\\.volume-label\\.(qvnew|qv[0-9]+-[0-9]+\\.aside)$"));
    switch (kind) {
    case FileKind::Table:
        return table;
    case FileKind::TableAside:
        return aside;
    case FileKind::TableTemporary:
        return temporary;
    case FileKind::Label:
        return label;
    case FileKind::LabelCopy:
        return labelCopy;
    }
    return table;
}

bool isLabelKind(FileKind kind) {
    return kind == FileKind::Label || kind == FileKind::LabelCopy;
}

QString homeOf(uid_t user) {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
        !found->pw_dir)
        return {};
    return QFile::decodeName(found->pw_dir);
}

// Whether the file at the path is there as anything but a regular file (a link, a folder, a
// device): no step acts on such a thing.
bool notRegular(const QString& path) {
    struct stat info;
    return ::lstat(encodedPath(path).constData(), &info) == 0 && !S_ISREG(info.st_mode);
}

const char* const kTableFamily[] = {"", "-journal", "-wal", "-shm"};

// The folder the descriptor is open on, as the kernel reached it; empty when it cannot be told.
QString folderOfDescriptor(int fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    std::vector<char> target(PATH_MAX + 1);
    const ssize_t n = ::readlink(link, target.data(), target.size() - 1);
    if (n <= 0)
        return {};
    return QFile::decodeName(QByteArray(target.data(), n));
}

} // namespace

Verdict worse(Verdict a, Verdict b) {
    if (a == Verdict::Foreign || b == Verdict::Foreign)
        return Verdict::Foreign;
    if (a == Verdict::Unknown || b == Verdict::Unknown)
        return Verdict::Unknown;
    return Verdict::Owned;
}

bool addedFileKind(const QString& path, FileKind* kind) {
    const QString name = QFileInfo(path).fileName();
    for (FileKind k :
         {FileKind::TableTemporary, FileKind::TableAside, FileKind::Label, FileKind::LabelCopy}) {
        if (namePattern(k).match(name).hasMatch()) {
            *kind = k;
            return true;
        }
    }
    return false;
}

QString folderOf(const QString& path) {
    const qsizetype cut = path.lastIndexOf(u'/');
    return cut <= 0 ? QStringLiteral("/") : path.left(cut);
}

QString resolvedPath(const QString& path) {
    const QString clean = QDir::cleanPath(path);
    if (!QDir::isAbsolutePath(clean))
        return clean;
    const QString real = realFolder(folderOf(clean));
    if (real.isEmpty())
        return clean;
    const QString name = clean.mid(clean.lastIndexOf(u'/') + 1);
    return real == u"/" ? real + name : real + u'/' + name;
}

QString placeKey(const QString& path) {
    const QFileInfo info(QDir::cleanPath(path));
    return resolvedFolder(info.absolutePath()) + QLatin1Char('/') + info.fileName();
}

Places::Places(const UnitPlaces& places)
    : homeFolders_(places.homeFolders), complete_(places.complete) {
    for (const QString& folder : places.folders)
        addFolder(folders_, folder);
    for (const QString& root : places.labelRoots)
        addFolder(labelRoots_, root);
    for (const QString& table : places.placedTables) {
        if (QDir::isAbsolutePath(table)) {
            placedTables_.insert(QDir::cleanPath(table));
            placedTables_.insert(placeKey(table));
        }
    }
    for (const UnitPlaces::Medium& medium : places.media) {
        if (medium.recordedLabel.isEmpty())
            continue;
        QSet<QString> forms;
        addFolder(forms, medium.folder);
        for (const QString& folder : std::as_const(forms)) {
            Labels& labels = labels_[folder];
            labels.recorded.insert(qv::win::upperCased(medium.recordedLabel));
            labels.current = qv::win::upperCased(medium.currentLabel);
        }
    }
}

bool Places::placedTable(const QString& path) const {
    return placedTables_.contains(placeKey(path));
}

bool Places::anotherMedium(const QString& folder) const {
    const auto labels = labels_.constFind(folder);
    return labels != labels_.constEnd() && !labels->recorded.contains(labels->current);
}

bool Places::inFolders(const QString& folder, uid_t writer) const {
    if (folders_.contains(folder))
        return true;
    if (homeFolders_.isEmpty())
        return false;
    auto home = homes_.find(writer);
    if (home == homes_.end()) {
        QSet<QString> resolved;
        const QString base = homeOf(writer);
        if (!base.isEmpty()) {
            for (const QString& relative : homeFolders_)
                addFolder(resolved, base + QLatin1Char('/') + relative);
        }
        home = homes_.insert(writer, resolved);
    }
    return home->contains(folder);
}

QString Places::resolved(const QString& folder) const {
    auto known = resolvedFolders_.constFind(folder);
    if (known == resolvedFolders_.constEnd())
        known = resolvedFolders_.insert(folder, realFolder(folder));
    return known.value();
}

bool Places::sound(const QString& path, FileKind kind) const {
    // One path, as the record names it: absolute, with no ".", ".." or doubled separator.
    if (path.isEmpty() || !QDir::isAbsolutePath(path) || QDir::cleanPath(path) != path)
        return false;
    const QString name = path.mid(path.lastIndexOf(u'/') + 1);
    if (!namePattern(kind).match(name).hasMatch())
        return false;
    const QString folder = folderOf(path);
    const QString real = resolved(folder);
    // A folder that is not there now is judged by its name; nothing is done in it before it is
    // there and judged again.
    if (real.isEmpty())
        return true;
    // The folder as it is reached: a link on the way leads elsewhere than the record says.
    if (real != folder)
        return false;
    if (kind == FileKind::Table || kind == FileKind::TableAside ||
        kind == FileKind::TableTemporary) {
        for (const char* suffix : kTableFamily) {
            if (notRegular(path + QLatin1String(suffix)))
                return false;
        }
        return true;
    }
    return !notRegular(path);
}

Verdict Places::judge(const QString& path, FileKind kind, uid_t writer) const {
    // The place first, by the name the record gives: a path outside them all is not looked at.
    const QString folder = folderOf(path);
    const bool owned = isLabelKind(kind) ? labelRoots_.contains(folder) : inFolders(folder, writer);
    if (!owned)
        return complete_ || !sound(path, kind) ? Verdict::Foreign : Verdict::Unknown;
    return sound(path, kind) ? Verdict::Owned : Verdict::Foreign;
}

// ---- the acts, through the folder's descriptor
// ---------------------------------------------------

StepFolder::StepFolder(const QString& path) : path_(path) {
    const QString folder = folderOf(path);
    name_ = encodedPath(path.mid(path.lastIndexOf(u'/') + 1));
    if (!QDir::isAbsolutePath(path) || QDir::cleanPath(path) != path || name_.isEmpty()) {
        error_ = ELOOP;
        return;
    }
    const int fd =
        ::open(encodedPath(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        error_ = errno;
        // A folder that is missing altogether is away; one that is a link is refused.
        if (error_ == ENOENT || error_ == ELOOP) {
            struct stat info;
            if (::lstat(encodedPath(folder).constData(), &info) == 0 && S_ISLNK(info.st_mode))
                error_ = ELOOP;
        }
        return;
    }
    // The folder the kernel reached must be the one the path names: no link on the way.
    QString reached = folderOfDescriptor(fd);
    if (reached.isEmpty())
        reached = realFolder(folder);
    if (reached != folder) {
        ::close(fd);
        error_ = ELOOP;
        return;
    }
    fd_ = fd;
}

StepFolder::~StepFolder() {
    if (fd_ >= 0)
        ::close(fd_);
}

StepFolder::Entry StepFolder::entry(const char* suffix) const {
    if (fd_ < 0)
        return Entry::Other;
    struct stat info;
    if (::fstatat(fd_, (name_ + suffix).constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? Entry::Missing : Entry::Other;
    return S_ISREG(info.st_mode) ? Entry::Regular : Entry::Other;
}

bool StepFolder::remove(const char* suffix, bool anyKind) {
    switch (entry(suffix)) {
    case Entry::Missing:
        return fd_ >= 0;
    case Entry::Other:
        if (!anyKind || fd_ < 0)
            return false;
        break;
    case Entry::Regular:
        break;
    }
    if (::unlinkat(fd_, (name_ + suffix).constData(), 0) != 0 && errno != ENOENT)
        return false;
    sync();
    return true;
}

bool StepFolder::renameTo(const StepFolder& to, bool noReplace) {
    if (fd_ < 0 || to.fd_ < 0 || entry() != Entry::Regular)
        return false;
    const Entry target = to.entry();
    if (target == Entry::Other || (noReplace && target != Entry::Missing))
        return false;
    if (noReplace) {
        if (::renameat2(fd_, name_.constData(), to.fd_, to.name_.constData(), RENAME_NOREPLACE) !=
            0) {
            // A file system without the no-replace rename: a link, then the old name goes.
            if (errno != EINVAL && errno != ENOSYS)
                return false;
            if (::linkat(fd_, name_.constData(), to.fd_, to.name_.constData(), 0) != 0)
                return false;
            ::unlinkat(fd_, name_.constData(), 0);
        }
    } else if (::renameat(fd_, name_.constData(), to.fd_, to.name_.constData()) != 0) {
        return false;
    }
    to.sync();
    return true;
}

void StepFolder::sync() const {
    if (fd_ >= 0)
        ::fsync(fd_);
}

} // namespace qv::db::unitplaces
