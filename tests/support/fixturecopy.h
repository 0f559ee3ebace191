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

    void restore() const {
        for (int i = 0; i < directories_.size(); ++i) {
            QDir(directories_[i]).removeRecursively();
            copyTree(store_.filePath(QString::number(i)), directories_[i]);
        }
    }

private:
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
