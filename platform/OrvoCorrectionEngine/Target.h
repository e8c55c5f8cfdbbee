#pragma once

#include <OrvoCorrectionEngine/Rect.h>
#include <OrvoFramework/Dictionary.h>

#include <QImage>

#include <map>
#include <memory>
#include <string>

namespace Orvo {

class Filter;
class Image;
class PixelData;
class Progress;

/// Parameters a target reads. Others are kept and handed back unchanged.
extern const char* const kTargetOutputRotation; ///< int, clockwise quarter turns (any sign)
extern const char* const kTargetCropActive;     ///< bool, apply kTargetCropRect or kTargetCropAuto
extern const char* const kTargetCropRect;   ///< array x, y, width, height: fractions of the turned picture
/// bool, with kTargetCropActive and no kTargetCropRect: a camera raw whose EXIF
/// records a digital zoom above 1 shows only the zoomed part, the centre of
/// the turned picture the saver keeps
extern const char* const kTargetCropAuto;
extern const char* const kTargetOutputSize; ///< int, bound of the longer output side (0: none)
extern const char* const kTargetOutputSizeUnit;      ///< text, "px" (the only unit)
extern const char* const kTargetOutputInterpolation; ///< text, "Bilinear" (default) or "NearestNeighbor"
extern const char* const kTargetOutputICCProfile;    ///< text; renders are sRGB, a profile is not applied

/// What went wrong in a target's last computation at a scale (0: nothing).
enum TargetError : int
{
    kTargetErrorNone = 0,
    kTargetErrorNoPixels = 101,      ///< the image was loaded without pixels
    kTargetErrorBadParameters = 102, ///< a parameter has a value the target cannot use
    kTargetErrorBadBuffer = 103,     ///< the pixel buffer does not match the output
    kTargetErrorOutsideOutput = 104, ///< the asked area does not meet the output
    kTargetErrorCancelled = 105,     ///< the progress asked to stop
    kTargetErrorOutOfMemory = 106,
};

/// One output of an agent: the agent's image turned, cropped and resized as
/// its parameters say.
///
/// Scales: 0 is the reference output, the picture turned and cropped at its
/// own resolution (no output size applied); 1 (the full scale) is the output
/// with its output size applied; n above 1 is that output reduced n times.
/// A target is used by one thread at a time; the computations poll the
/// progress between stages and stop when it asks.
class Target
{
public:
    const std::string& GetName() const { return m_name; }
    unsigned GetMode() const { return m_mode; }
    const Dictionary& GetParameters() const { return m_parameters; }
    const std::shared_ptr<const Filter>& GetFilter() const { return m_filter; }

    /// The output size at `scale`; false (and the error set) when the
    /// parameters cannot be used or the image has no size.
    bool ComputeScaledOutputSize(unsigned scale, int& width, int& height);
    /// The area of `referenceRect` (in scale-0 pixels) in `scale` pixels,
    /// clipped to the output; false when nothing of it is inside.
    bool ComputeScaledDownOutputRect(const Rect& referenceRect, unsigned scale, Rect& scaledRect);
    /// Renders the whole output at `scale` into `pixels`, which must have
    /// that size, 8-bit samples and an RGB or ARGB32 layout.
    bool ComputeScaledOutputImage(unsigned scale, PixelData& pixels, Progress* progress);
    /// Renders the output area `referenceRect` (scale-0 pixels) at `scale`
    /// into `pixels`, which must have the size ComputeScaledDownOutputRect gives.
    bool ComputeScaledOutputSubImage(const Rect& referenceRect, unsigned scale, PixelData& pixels,
                                     Progress* progress);
    /// The error of the last computation at `scale`.
    int GetError(unsigned scale) const;

private:
    friend class Agent;
    Target(const Image* image, std::string name, unsigned mode, const Dictionary& parameters,
           std::shared_ptr<const Filter> filter);
    ~Target();
    Target(const Target&) = delete;
    Target& operator=(const Target&) = delete;

    struct Geometry;
    bool geometry(unsigned scale, Geometry& g);
    bool render(unsigned scale, const Rect* referenceRect, PixelData& pixels, Progress* progress);
    bool fail(unsigned scale, int error);

    const Image* m_image;
    std::string m_name;
    unsigned m_mode;
    Dictionary m_parameters;
    std::shared_ptr<const Filter> m_filter;
    std::map<unsigned, int> m_errors;
};

} // namespace Orvo
