#pragma once

#include <QImage>
#include <QSharedPointer>

namespace Orvo {
class PixelData;
}

/// The pixel arrangement a caller asks for.
using CEPixelFormat = int;
enum : CEPixelFormat
{
    kPixelFormatScreenDefault = 0,
    kPixelFormatRGB24 = 1,
    kPixelFormatARGB32 = 2,
};

/// 2 on a 32-bit screen, else 1.
CEPixelFormat defaultPixelFormat();
/// The engine layout for a format (13 or 9); 0 for an unknown format.
int pixelLayoutForFormat(CEPixelFormat format);
/// The QImage format over an engine layout; invalid for other layouts.
QImage::Format imageFormatForLayout(int layout);

/// A shared engine pixel buffer that turns into a QImage without copying.
/// Copies share the buffer; the last holder frees it with the framework.
class CEPixelData
{
public:
    CEPixelData() = default;
    CEPixelData(int width, int height, int sampleType, CEPixelFormat format);

    bool isNull() const { return !m_pixels; }
    Orvo::PixelData* pixelData() const { return m_pixels.data(); }

    /// An image over the buffer that keeps the buffer alive as long as it
    /// (or a copy of it) exists; null without a buffer.
    QImage toImage() const;
    QImage image() const { return toImage(); }

private:
    QSharedPointer<Orvo::PixelData> m_pixels;
};
