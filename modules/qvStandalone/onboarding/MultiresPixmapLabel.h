#pragma once

#include <QLabel>
#include <QPixmap>

/// A label showing one picture that exists in three resolutions; it loads
/// the file that suits the pixel ratio of its screen.
class MultiresPixmapLabel : public QLabel
{
    Q_OBJECT
public:
    MultiresPixmapLabel();
    ~MultiresPixmapLabel() override;

    /// The pictures for pixel ratios below 1 (HD), from 1 to below 1.5 (FHD)
    /// and from 1.5 on (UHD); shows the one for the current ratio.
    void setPixmapPaths(const QString& hdPath, const QString& fhdPath, const QString& uhdPath);
    /// The path for pixel ratio `ratio`: HD below 1, FHD below 1.5, else UHD.
    static QString pathForRatio(qreal ratio, const QString& hdPath, const QString& fhdPath,
                                const QString& uhdPath);
    /// The path the shown picture was loaded from.
    QString currentPath() const { return m_currentPath; }

public slots:
    /// Loads and shows the picture for the label's pixel ratio now, unless
    /// it is the one already loaded.
    void selectPixmapForScreen();

private:
    QString m_hdPath;
    QString m_fhdPath;
    QString m_uhdPath;
    QPixmap m_pixmap;
    QString m_currentPath;
};
