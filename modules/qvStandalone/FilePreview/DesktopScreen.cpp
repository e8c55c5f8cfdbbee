#include "modules/qvStandalone/FilePreview/DesktopScreen.h"

const NativeWindowHandle* desktopScreenWindowHandle()
{
    static const NativeWindowHandle handle = 0;
    return &handle;
}
