#include "UtilsDllLumetrav1/FileUtils.h"

namespace ORVO_Lumetrav1 {

qint64 calculateFileSize(const QFileInfo& info)
{
    const QFileInfo fresh(info.absoluteFilePath());
    if (!fresh.exists() || !fresh.isFile())
        return 0;
    return fresh.size();
}

} // namespace ORVO_Lumetrav1
