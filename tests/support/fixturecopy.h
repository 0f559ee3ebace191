#pragma once
// A copy of whole directories (hidden files included) that puts them back exactly, so that each
// run of a command under fault injection starts from the same catalogue. Take and restore it
// only while no table under the directories is open.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

namespace qv::test {

class DirectoryCopy {
public:
    explicit DirectoryCopy(const QStringList& directories) : directories_(directories) {
        for (int i = 0; i < directories_.size(); ++i)
            copyTree(directories_[i], store_.filePath(QString::number(i)));
    }

    // The folders that are there stay the same folders (as a disk keeps its folders whatever is
    // done to the files in them); what is in them is put back as it was.
    void restore() const {
        for (int i = 0; i < directories_.size(); ++i) {
            clearTree(directories_[i], store_.filePath(QString::number(i)));
            copyTree(store_.filePath(QString::number(i)), directories_[i]);
        }
    }

private:
    // Removes everything under the directory but the folders the copy holds too.
    static void clearTree(const QString& directory, const QString& copy) {
        QDirIterator it(directory,
                        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        while (it.hasNext()) {
            const QString path = it.next();
            const QFileInfo entry(path);
            const QString kept = QDir(copy).filePath(entry.fileName());
            if (entry.isDir() && !entry.isSymLink() && QFileInfo(kept).isDir() &&
                !QFileInfo(kept).isSymLink())
                clearTree(path, kept);
            else if (entry.isDir() && !entry.isSymLink())
                QDir(path).removeRecursively();
            else
                QFile::remove(path);
        }
    }

    static void copyTree(const QString& from, const QString& to) {
        QDir().mkpath(to);
        QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString target = QDir(to).filePath(QDir(from).relativeFilePath(path));
            if (QFileInfo(path).isDir())
                QDir().mkpath(target);
            else
                QFile::copy(path, target);
        }
    }

    QStringList directories_;
    QTemporaryDir store_;
};

} // namespace qv::test
