#include "OrvoFramework/GuardedLibRaw.h"

#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace Orvo {
namespace {

/// Calls `work(i)` for every i in [0, count) on up to one thread per core,
/// the calling thread among them, and returns once all calls are done. After
/// a call throws no further one starts; the first error comes back as the
/// exception LibRaw's own handlers know (LIBRAW_EXCEPTION_NONE when none).
template <typename Work> LibRaw_exceptions runOnCores(int count, const Work& work)
{
    std::atomic_int next{0};
    std::atomic_bool failed{false};
    LibRaw_exceptions error = LIBRAW_EXCEPTION_NONE;
    const auto fail = [&](LibRaw_exceptions thrown) {
        if (!failed.exchange(true))
            error = thrown;
    };
    const auto run = [&] {
        for (int i = next++; i < count && !failed; i = next++) {
            try {
                work(i);
            } catch (LibRaw_exceptions thrown) {
                fail(thrown);
            } catch (const std::bad_alloc&) {
                fail(LIBRAW_EXCEPTION_ALLOC);
            } catch (...) {
                fail(LIBRAW_EXCEPTION_IO_CORRUPT);
            }
        }
    };
    std::vector<std::thread> helpers;
    for (int i = 1, threads = qMin(count, QThread::idealThreadCount()); i < threads; ++i) {
        try {
            helpers.emplace_back(run);
        } catch (...) {
            break; // fewer threads: the calling thread does the rest
        }
    }
    run();
    for (std::thread& helper : helpers)
        helper.join();
    return error;
}

/// The bytes one Fujifilm block may be read from, and where its decoder reads.
struct BlockBytes
{
    INT64 begin = 0;
    INT64 end = 0; ///< the stated size's end, or the file's when that is sooner
    INT64 position = 0;
    bool padded = false;
    bool overrun = false;
};

/// The block the decoder on this thread reads.
thread_local BlockBytes* t_block = nullptr;

/// How many bytes a block's decoder is told it may read: far more than any
/// block decodes from, so that it never runs out.
constexpr INT64 kReadLimit = 0x7fffffff;

/// The file as Fujifilm's block decoders see it. LibRaw's decoder throws, from
/// within a section no exception may leave, when a block's bytes run out;
/// here they do not: after the block's own bytes comes one zero byte, as
/// LibRaw pads a block itself, then 0xff bytes, on which the decoder reads
/// each photosite's code at its shortest and so ends the block. A block that
/// reaches those is marked as overrun.
class BlockStream final : public LibRaw_abstract_datastream
{
public:
    explicit BlockStream(LibRaw_abstract_datastream& file) : m_file(file), m_fileSize(file.size()) {}

    int valid() override { return m_file.valid(); }
    int read(void* data, size_t size, size_t count) override
    {
        BlockBytes* block = t_block;
        const size_t wanted = size * count;
        if (!block || wanted == 0)
            return 0;
        auto* bytes = static_cast<unsigned char*>(data);
        size_t served = 0;
        if (block->position >= block->begin && block->position < block->end) {
            const size_t available = size_t(std::min<INT64>(INT64(wanted), block->end - block->position));
            const std::lock_guard<std::mutex> hold(m_lock);
            try {
                if (m_file.seek(block->position, SEEK_SET) == 0)
                    served = size_t(std::max(0, m_file.read(bytes, 1, available)));
            } catch (...) {
                served = 0;
            }
        } else if (block->position == block->end && !block->padded) {
            block->padded = true;
            *bytes = 0;
            served = 1;
        }
        if (served == 0) {
            block->overrun = true;
            std::memset(bytes, 0xff, wanted);
            served = wanted;
        }
        block->position += INT64(served);
        return int(served / size);
    }
    int seek(INT64 offset, int whence) override
    {
        if (!t_block)
            return -1;
        t_block->position = whence == SEEK_SET   ? offset
                            : whence == SEEK_CUR ? t_block->position + offset
                                                 : size() + offset;
        return 0;
    }
    INT64 tell() override { return t_block ? t_block->position : 0; }
    // What the block's decoder may read from where it starts.
    INT64 size() override { return t_block ? t_block->begin + kReadLimit : 0; }
    int get_char() override
    {
        unsigned char byte = 0;
        return read(&byte, 1, 1) == 1 ? byte : -1;
    }
    char* gets(char*, int) override { return nullptr; }
    int scanf_one(const char*, void*) override { return 0; }
    // It never ends. LibRaw fails a data error met at the end of the file,
    // and with blocks decoded at once that would depend on which came first.
    int eof() override { return 0; }
    void* make_jas_stream() override { return nullptr; }
    const char* fname() override { return m_file.fname(); }
    INT64 fileSize() const { return m_fileSize; }

private:
    LibRaw_abstract_datastream& m_file;
    const INT64 m_fileSize;
    std::mutex m_lock;
};

} // namespace

void GuardedLibRaw::fuji_decode_loop(const fuji_compressed_params* common, int count, INT64* offsets,
                                     unsigned* sizes)
{
    LibRaw_abstract_datastream*& input = libraw_internal_data.internal_data.input;
    LibRaw_abstract_datastream* const file = input;
    BlockStream blocks(*file);
    input = &blocks;
    const LibRaw_exceptions error = runOnCores(count, [&](int index) {
        BlockBytes block;
        block.begin = offsets[index];
        block.end = std::max(block.begin, std::min(block.begin + INT64(sizes[index]), blocks.fileSize()));
        struct Reading
        {
            explicit Reading(BlockBytes& block) { t_block = &block; }
            ~Reading() { t_block = nullptr; }
        } reading(block);
        fuji_decode_strip(common, index, block.begin, unsigned(kReadLimit));
        if (block.overrun)
            throw LIBRAW_EXCEPTION_IO_EOF;
    });
    input = file;
    if (error != LIBRAW_EXCEPTION_NONE)
        throw error;
}

void GuardedLibRaw::crxLoadDecodeLoop(void* image, int planes)
{
    std::vector<int> results(size_t(qMax(planes, 0)), 0);
    const LibRaw_exceptions error = runOnCores(
        planes, [&](int plane) { results[size_t(plane)] = crxDecodePlane(image, uint32_t(plane)); });
    if (error != LIBRAW_EXCEPTION_NONE)
        throw error;
    // A plane that does not decode is damaged data, reported as LibRaw does.
    for (int result : results) {
        if (result != 0)
            derror();
    }
}

} // namespace Orvo
