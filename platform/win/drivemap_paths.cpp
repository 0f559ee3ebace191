// Drive paths to host paths and back: the exact path when it exists, else each component
// matched case-insensitively (a folder's names kept between look-ups), and the drive whose root
// is the longest prefix of a host path.
#include "platform/win/drivemap.h"
#include "platform/win/drivemapinternal.h"
#include "platform/win/uppercase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>

#include <dirent.h>
#include <sys/stat.h>
#include <time.h>

namespace qv::win {

namespace {

// A folder's names by their upper-cased forms, so that a case-insensitive lookup reads the
// folder once for many paths into it: n lookups in one folder stay linear, not quadratic. A
// listing is read again when the folder changed since (its modification time), and when a
// lookup misses while the listing may predate a change that the modification time's
// granularity hides.
struct FolderNames {
    qint64 modified = 0;                 // the folder's modification time when it was read, in ns
    qint64 readAt = 0;                   // when it was read, in ns
    quint64 lastUse = 0;                 // for dropping the least recently used listing
    QHash<QString, QStringList> byUpper; // upper-cased name -> the names that have it, sorted
};

// Folders whose names are kept at once; a lookup in another folder drops the one used least
// recently.
constexpr int kMaxFoldersKept = 16;
// A listing read this long after the folder's last change is known to be complete.
constexpr qint64 kListingSettledNs = 2'000'000'000;

QMutex folderMutex;
QHash<QString, FolderNames> folders;
quint64 folderUses = 0;

qint64 nowNs() {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

bool folderModified(const QString& dir, qint64* modified) {
    struct stat info {};
    if (::stat(QFile::encodeName(dir).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    *modified = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return true;
}

bool readFolder(const QString& dir, qint64 modified, FolderNames* names) {
    DIR* handle = ::opendir(QFile::encodeName(dir).constData());
    if (!handle)
        return false;
    names->byUpper.clear();
    names->modified = modified;
    names->readAt = nowNs();
    while (const dirent* item = ::readdir(handle)) {
        const QString entry = QFile::decodeName(item->d_name);
        if (entry != QLatin1String(".") && entry != QLatin1String(".."))
            names->byUpper[upperCased(entry)].append(entry);
    }
    ::closedir(handle);
    for (QStringList& same : names->byUpper)
        same.sort();
    return true;
}

// The entries of dir whose names equal name but for case (by the upper-casing rule of
// uppercase.h), in name order; the name as written is not among them.
QStringList caseInsensitiveMatches(const QString& dir, const QString& name) {
    qint64 modified = 0;
    if (!folderModified(dir, &modified))
        return {};
    const QString key = upperCased(name);
    QMutexLocker lock(&folderMutex);
    auto it = folders.find(dir);
    bool fresh = false;
    if (it == folders.end() || it->modified != modified) {
        if (it == folders.end() && folders.size() >= kMaxFoldersKept) {
            auto oldest = folders.begin();
            for (auto f = folders.begin(); f != folders.end(); ++f)
                if (f->lastUse < oldest->lastUse)
                    oldest = f;
            folders.erase(oldest);
        }
        it = folders.insert(dir, FolderNames());
        if (!readFolder(dir, modified, &*it)) {
            folders.erase(it);
            return {};
        }
        fresh = true;
    }
    it->lastUse = ++folderUses;
    if (!fresh && !it->byUpper.contains(key) && it->readAt - it->modified < kListingSettledNs) {
        if (!readFolder(dir, modified, &*it)) {
            folders.erase(it);
            return {};
        }
    }
    QStringList matches = it->byUpper.value(key);
    matches.removeAll(name);
    return matches;
}

// Entries tried in one case-insensitive look-up at most: several entries that differ only in
// case may each hold part of the path, but a tree full of them must not make one look-up walk
// every combination.
constexpr int kMaxEntriesTried = 64;

// Looks for the entries under which the whole rest of a path exists, trying each entry that
// matches a component but for case; remembers the deepest directory it reached for a path that
// does not exist (yet). The search goes on past the first whole match to learn whether a
// second one exists: a path that names two files is ambiguous.
class CaseInsensitiveSearch {
public:
    explicit CaseInsensitiveSearch(const QStringList& parts) : parts_(parts) {}

    // Searches from the root; the whole matches found (two at most) are in found().
    void run(const QString& root) { find(root, 0); }
    const QStringList& found() const { return found_; }

    // The deepest existing match, the components below it kept as written.
    QString nearest() const {
        QString native = deepest_;
        for (int i = deepestIndex_; i < parts_.size(); ++i)
            native = detail::joinNative(native, parts_[i]);
        return native;
    }

private:
    void find(const QString& dir, int index) {
        if (found_.size() >= 2)
            return;
        if (index == parts_.size()) {
            // A name remembered from an earlier look at its folder may be gone since.
            if (QFileInfo::exists(dir) && !found_.contains(dir))
                found_ << dir;
            return;
        }
        if (index > deepestIndex_) {
            deepestIndex_ = index;
            deepest_ = dir;
        }
        // The name as written first: when it leads to the whole path, no other spelling is
        // looked at. The directory is read only when it does not lead on.
        const QString& part = parts_[index];
        const qsizetype before = found_.size();
        if (QFileInfo::exists(detail::joinNative(dir, part)))
            tryEntry(dir, part, index);
        if (found_.size() > before || tries_ >= kMaxEntriesTried)
            return;
        for (const QString& entry : caseInsensitiveMatches(dir, part))
            tryEntry(dir, entry, index);
    }

    void tryEntry(const QString& dir, const QString& entry, int index) {
        if (tries_ >= kMaxEntriesTried || found_.size() >= 2)
            return;
        ++tries_;
        find(detail::joinNative(dir, entry), index + 1);
    }

    const QStringList& parts_;
    QStringList found_;
    int tries_ = 0;
    int deepestIndex_ = -1;
    QString deepest_;
};

bool holdsControlCharacter(const QString& path) {
    for (QChar c : path) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    }
    return false;
}

} // namespace

NativePath resolveDrivePath(const QString& drivePath) {
    NativePath result;
    // A control character would be cut short or misread by the layers below.
    if (holdsControlCharacter(drivePath)) {
        result.problem = PathProblem::ControlCharacter;
        return result;
    }
    // A host path that a layer of the platform made itself (worker threads are given those)
    // stands as it is.
    if (drivePath.startsWith(QLatin1Char('/'))) {
        result.path = drivePath;
        return result;
    }
    // Only a full drive path names a file: anything else would be taken relative to the
    // process's current directory, or, with a letter but no backslash after it ("C:QVTEMP"),
    // to that drive's current directory. The letter alone names the drive's root.
    const QChar letter = driveLetterOf(drivePath);
    if (letter.isNull() || (drivePath.size() > 2 && drivePath[2] != QLatin1Char('\\') &&
                            drivePath[2] != QLatin1Char('/'))) {
        result.problem = PathProblem::NoDriveLetter;
        return result;
    }
    const QString root = detail::readyRoot(letter);
    if (root.isEmpty()) {
        result.problem = PathProblem::NotReady;
        return result;
    }
    const QString rest = drivePath.mid(2);
    static const QRegularExpression separators(QStringLiteral("[\\\\/]"));
    QStringList parts;
    for (const QString& part : rest.split(separators, Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            if (!parts.isEmpty())
                parts.removeLast();
            continue;
        }
        parts.append(part);
    }
    const bool trailing =
        !parts.isEmpty() && (rest.endsWith(QLatin1Char('\\')) || rest.endsWith(QLatin1Char('/')));
    QString exact = root;
    for (const QString& part : parts)
        exact = detail::joinNative(exact, part);
    QString native = exact;
    if (!QFileInfo::exists(exact)) {
        CaseInsensitiveSearch search(parts);
        search.run(root);
        const QStringList& found = search.found();
        if (found.size() > 1) {
            // Two files answer to the name: reading either would be a guess.
            result.problem = PathProblem::Ambiguous;
            for (const QString& match : found)
                result.matches << match.mid(match.lastIndexOf(QLatin1Char('/')) + 1);
            return result;
        }
        native = found.isEmpty() ? search.nearest() : found.first();
    }
    if (trailing)
        native += QLatin1Char('/');
    result.path = native;
    return result;
}

QString toNativePath(const QString& drivePath) {
    return resolveDrivePath(drivePath).path;
}

QString toDrivePath(const QString& nativePath) {
    if (nativePath.isEmpty())
        return {};
    const QString path = QDir::cleanPath(QDir::isAbsolutePath(nativePath)
                                             ? nativePath
                                             : QDir::current().absoluteFilePath(nativePath));
    QChar bestLetter;
    QString bestRoot;
    for (QChar letter : driveLetters()) {
        const QString root = detail::resolveStored(letter).root;
        if (root.isEmpty() || !detail::isUnder(path, root))
            continue;
        if (bestLetter.isNull() || root.size() > bestRoot.size()) {
            bestLetter = letter;
            bestRoot = root;
        }
    }
    if (bestLetter.isNull())
        return {};
    QString rel;
    if (path != bestRoot)
        rel = path.mid(bestRoot == QLatin1String("/") ? 1 : bestRoot.size() + 1);
    rel.replace(QLatin1Char('/'), QLatin1Char('\\'));
    if (!rel.isEmpty() && nativePath.endsWith(QLatin1Char('/')))
        rel += QLatin1Char('\\');
    return QString(bestLetter) + QStringLiteral(":\\") + rel;
}

} // namespace qv::win
