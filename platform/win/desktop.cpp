#include "platform/win/desktop.h"

#include "platform/win/drivemap.h"

#include <QDesktopServices>
#include <QUrl>
#include <utility>

namespace qv::win {

namespace {
DesktopOpener opener;
}

bool openWithDesktop(const QString& path) {
    const QString native = toNativePath(path);
    if (native.isEmpty())
        return false;
    if (opener)
        return opener(native);
    return QDesktopServices::openUrl(QUrl::fromLocalFile(native));
}

DesktopOpener setDesktopOpener(DesktopOpener replacement) {
    return std::exchange(opener, std::move(replacement));
}

} // namespace qv::win
