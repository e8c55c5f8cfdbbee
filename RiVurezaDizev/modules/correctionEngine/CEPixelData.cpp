/*
 * Allocates engine pixel buffers in a chosen or screen-dependent format and exposes them as
 * QImages without copying the pixels. The constructor maps the format to an engine layout, and
 * toImage() maps the buffer's actual layout to the matching Qt format. The buffer is
 * reference-counted between the object and the images made from it.
 */
#include "RiVurezaDizev/modules/correctionEngine/CEPixelData.h"

#include <OrvoFramework/PixelData.h>
#include <UtilsDllLumetrav1/Assert.h>

#include <QPixmap>

namespace {

constexpr const char* kSource = "CETypedef";
constexpr int kNoBufferLine = 22;
constexpr int kInvalidBufferLine = 23;
constexpr int kLayoutLine = 38;
constexpr int kFormatLine = 102;
constexpr int kImageFormatLine = 116;

int screenDefaultLayout()
{
    // Reads the screen depth, so a QGuiApplication must exist. The choice has to agree with
    // defaultPixelFormat().
    return QPixmap::defaultDepth() == 32 ? Orvo::kLayoutARGB32 : Orvo::kLayoutRGB;
}

void releaseHolder(void* holder)
{
    // Drops one reference; the pixels are destroyed only when this was the last one.
    delete static_cast<QSharedPointer<Orvo::PixelData>*>(holder);
}

} // namespace

CEPixelFormat defaultPixelFormat()
{
    return QPixmap::defaultDepth() == 32 ? kPixelFormatARGB32 : kPixelFormatRGB24;
}

int pixelLayoutForFormat(CEPixelFormat format)
{
    switch (format) {
    case kPixelFormatScreenDefault:
        return screenDefaultLayout();
    case kPixelFormatRGB24:
        return Orvo::kLayoutRGB;
    case kPixelFormatARGB32:
        return Orvo::kLayoutARGB32;
    default:
        ORVO_ASSERT(false, kSource, kFormatLine, nullptr);
        return 0;
    }
}

QImage::Format imageFormatForLayout(int layout)
{
    switch (layout) {
    case Orvo::kLayoutRGB:
        return QImage::Format_RGB888;
    case Orvo::kLayoutARGB32:
        // QImage reads the bytes as they are, so colours in this layout are taken as already
        // multiplied by alpha.
        return QImage::Format_ARGB32_Premultiplied;
    default:
        ORVO_ASSERT(false, kSource, kImageFormatLine, nullptr);
        return QImage::Format_Invalid;
    }
}

CEPixelData::CEPixelData(int width, int height, int sampleType, CEPixelFormat format)
{
    Orvo::PixelData* pixels =
        Orvo::PixelData::Create(sampleType, pixelLayoutForFormat(format), width, height, std::string());
    // The engine's own Destroy must free what Create returned, not delete. After a failed Create
    // the pointer stays empty and toImage() returns a null image.
    if (pixels)
        m_pixels.reset(pixels, &Orvo::PixelData::Destroy);
    ORVO_ASSERT(m_pixels, kSource, kNoBufferLine, nullptr);
    ORVO_ASSERT(!m_pixels || !m_pixels->IsInvalid(), kSource, kInvalidBufferLine, nullptr);
}

QImage CEPixelData::toImage() const
{
    if (!m_pixels || m_pixels->IsInvalid())
        return QImage();
    const int layout = m_pixels->GetLayout();
    ORVO_ASSERT(layout == Orvo::kLayoutRGB || layout == Orvo::kLayoutARGB32, kSource, kLayoutLine, nullptr);
    const QImage::Format format = imageFormatForLayout(layout);
    // Returns before the holder is allocated, as no image would exist to free it.
    if (format == QImage::Format_Invalid)
        return QImage();
    // Every image holds its own share of the buffer, whatever its layout, so
    // no image can outlive the pixels it shows.
    auto* holder = new QSharedPointer<Orvo::PixelData>(m_pixels);
    // The stride is passed explicitly because QImage otherwise assumes rows padded to four bytes:
    // ten RGB pixels fill 30 bytes, but it would step 32. Qt calls releaseHolder when the last
    // copy sharing this data goes.
    return QImage(m_pixels->ConstBuffer(0), m_pixels->GetWidth(), m_pixels->GetHeight(),
                  int(m_pixels->GetBytesPerRow()), format, &releaseHolder, holder);
}
