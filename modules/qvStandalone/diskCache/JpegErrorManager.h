#pragma once

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace DiskCache {

/// libjpeg's error handling for the cache's encoder and decoder: an error
/// returns to the setjmp() of the call at work, and warnings about damaged
/// data are not printed (Qt's reader accepts such data too).
struct JpegErrorManager
{
    jpeg_error_mgr base;
    std::jmp_buf jump;

    jpeg_error_mgr* install()
    {
        jpeg_std_error(&base);
        base.error_exit = [](j_common_ptr cinfo) {
            std::longjmp(reinterpret_cast<JpegErrorManager*>(cinfo->err)->jump, 1);
        };
        base.emit_message = [](j_common_ptr, int) {};
        return &base;
    }
};

} // namespace DiskCache
