#include "UtilsDllLumetrav1/IconLoader.h"

#include "UtilsDllLumetrav1/Log.h"

#include <QFileInfo>

// The library's own pictures (message signs); registered from this file,
// which every user of a picture links.
static void registerUtilsResources()
{
    Q_INIT_RESOURCE(UtilsDllLumetrav1);
}

namespace ORVO_Lumetrav1 {
namespace {
const bool g_resourcesRegistered = (registerUtilsResources(), true);
} // namespace

QIcon loadIcon(const QString& path)
{
    if (path.isEmpty())
        return QIcon();
    if (!QFileInfo::exists(path)) {
        ORVO_LOG('W', "Icon not found: " << path);
        return QIcon();
    }
    return QIcon(path);
}

QPixmap loadPixmap(const QString& path)
{
    if (path.isEmpty())
        return QPixmap();
    QPixmap pixmap(path);
    if (pixmap.isNull())
        ORVO_LOG('W', "Picture not found: " << path);
    return pixmap;
}

} // namespace ORVO_Lumetrav1
