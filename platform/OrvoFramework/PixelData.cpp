/*
 * Allocates one zero-filled block per image and hands out pointers to its rows. The constructor
 * signals failure by returning early, which leaves the data pointer null, so a non-null result
 * from Create still needs an IsInvalid() check. Row pointers belong to the object and dangle once
 * it is destroyed.
 */
#include "OrvoFramework/PixelData.h"

#include <cstdlib>
#include <new>

namespace Orvo {

int PixelData::ChannelCount(int layout)
{
    switch (layout) {
    case kLayoutGray:
        return 1;
    case kLayoutRGB:
        return 3;
    case kLayoutARGB32:
        return 4;
    default:
        return 0;
    }
}

int PixelData::BytesPerSample(int sampleType)
{
    switch (sampleType) {
    case kSampleUInt8:
        return 1;
    case kSampleUInt16:
        return 2;
    case kSampleFloat32:
        return 4;
    default:
        return 0;
    }
}

PixelData::PixelData(int sampleType, int layout, int width, int height, const std::string& name)
    : m_sampleType(sampleType), m_layout(layout), m_name(name)
{
    // An unknown layout or sample type contributes a factor of 0, so one test on the product
    // rejects both.
    const size_t pixelBytes = size_t(ChannelCount(layout)) * size_t(BytesPerSample(sampleType));
    if (pixelBytes == 0 || width <= 0 || height <= 0 || width > kMaxDimension || height > kMaxDimension)
        return;
    // The dimension bound keeps the row size far from overflow; the total is bounded.
    const size_t bytesPerRow = (size_t(width) * pixelBytes + 3) & ~size_t(3);
    // Five 8-bit RGB pixels take 15 bytes, padded to 16. Dividing the limit avoids a product that
    // could overflow.
    if (bytesPerRow > kMaxByteCount / size_t(height))
        return;
    // calloc hands out zeroed pages without touching them first.
    m_data.reset(static_cast<unsigned char*>(std::calloc(size_t(height), bytesPerRow)));
    if (!m_data)
        return;
    // Set only after allocation succeeds, so a failed buffer keeps zero dimensions.
    m_width = width;
    m_height = height;
    m_bytesPerRow = bytesPerRow;
}

PixelData::~PixelData() = default;

void PixelData::Free::operator()(unsigned char* data) const
{
    // Memory from calloc must be released with free, not delete.
    std::free(data);
}

PixelData* PixelData::Create(int sampleType, int layout, int width, int height, const std::string& name)
{
    return new (std::nothrow) PixelData(sampleType, layout, width, height, name);
}

void PixelData::Destroy(PixelData* pixels)
{
    delete pixels;
}

unsigned char* PixelData::Buffer(int row)
{
    if (!m_data || row < 0 || row >= m_height)
        return nullptr;
    return m_data.get() + size_t(row) * m_bytesPerRow;
}

const unsigned char* PixelData::ConstBuffer(int row) const
{
    if (!m_data || row < 0 || row >= m_height)
        return nullptr;
    return m_data.get() + size_t(row) * m_bytesPerRow;
}

} // namespace Orvo
