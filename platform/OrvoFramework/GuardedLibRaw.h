#pragma once

#include <libraw/libraw.h>

namespace Orvo {

/// LibRaw that survives damaged Fujifilm compressed and Canon CR3 data. LibRaw
/// decodes their blocks and planes in an OpenMP loop, and a Fujifilm block
/// that needs more bytes than it holds (a file cut short, corrupt data) throws
/// from a section no exception may leave: the process ended. Here the blocks
/// and planes run on threads of our own, a block's decoder never runs out of
/// bytes, and what went wrong is thrown on the calling thread once all are
/// done, where unpack() turns it into an error code. Every LibRaw that
/// unpacks raw data is one of these.
class GuardedLibRaw final : public LibRaw
{
public:
    using LibRaw::LibRaw;

protected:
    void fuji_decode_loop(const fuji_compressed_params* common, int count, INT64* offsets,
                          unsigned* sizes) override;
    void crxLoadDecodeLoop(void* image, int planes) override;
};

} // namespace Orvo
