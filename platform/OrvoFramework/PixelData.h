#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace Orvo {

/// Size of one channel sample.
enum SampleType : int
{
    kSampleUInt8 = 1,
    kSampleUInt16 = 2,
    kSampleFloat32 = 3,
};

/// Arrangement of the channels of one pixel.
enum PixelLayout : int
{
    kLayoutGray = 1,    ///< one channel
    kLayoutRGB = 9,     ///< three channels, R G B in memory order (QImage::Format_RGB888 for 8-bit samples)
    kLayoutARGB32 = 13, ///< four channels; with 8-bit samples one native-endian 32-bit word 0xAARRGGBB
                        ///< per pixel, premultiplied (QImage::Format_ARGB32_Premultiplied)
};

/// One pixel buffer owned by the framework. Rows start on 4-byte boundaries
/// (so a QImage can wrap them) and are filled with zeros at allocation.
///
/// A buffer that could not be made (bad size, unknown sample type or layout,
/// no memory) reports IsInvalid() and has no rows. Not copyable.
class PixelData
{
public:
    /// Largest accepted width or height.
    static constexpr int kMaxDimension = 1 << 17;
    /// Largest accepted buffer: a size read from a damaged file must not
    /// exhaust the machine's memory.
    static constexpr size_t kMaxByteCount = size_t(1) << 32;

    PixelData(int sampleType, int layout, int width, int height, const std::string& name = std::string());
    ~PixelData();
    PixelData(const PixelData&) = delete;
    PixelData& operator=(const PixelData&) = delete;

    /// The framework's allocation: a new buffer, null only when even the
    /// object could not be allocated (check IsInvalid() for the pixels).
    static PixelData* Create(int sampleType, int layout, int width, int height,
                             const std::string& name = std::string());
    /// Frees a buffer made by Create; null is allowed.
    static void Destroy(PixelData* pixels);

    bool IsInvalid() const { return !m_data; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    int GetSampleType() const { return m_sampleType; }
    int GetLayout() const { return m_layout; }
    size_t GetBytesPerRow() const { return m_bytesPerRow; }
    size_t GetByteCount() const { return m_bytesPerRow * size_t(m_data ? m_height : 0); }
    const std::string& GetName() const { return m_name; }

    /// First byte of `row`, or null when the row is out of range or the buffer invalid.
    unsigned char* Buffer(int row);
    const unsigned char* ConstBuffer(int row) const;

    /// Channels per pixel of a layout; 0 for an unknown layout.
    static int ChannelCount(int layout);
    /// Bytes per sample of a sample type; 0 for an unknown type.
    static int BytesPerSample(int sampleType);

private:
    int m_sampleType;
    int m_layout;
    int m_width = 0;
    int m_height = 0;
    size_t m_bytesPerRow = 0;
    std::string m_name;
    struct Free
    {
        void operator()(unsigned char* data) const;
    };
    std::unique_ptr<unsigned char, Free> m_data;
};

} // namespace Orvo
