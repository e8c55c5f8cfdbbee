#pragma once

#include "modules/qvStandalone/commonUiControls/RoundedCombo.h"

#include <QFontMetrics>

/// A destination-folder combo box: item 0 stands for the default folder
/// (shown by the name of the user's pictures folder), item 1 "Custom" picks
/// any folder; the closed box shows the chosen folder and its parent,
/// shortened to fit.
class CPathDropDown : public RoundedCombo
{
    Q_OBJECT

public:
    explicit CPathDropDown(QWidget* parent = nullptr);

    QString currentPath() const { return m_currentPath; }
    QString defaultPath() const { return m_defaultPath; }
    QString displayedText() const { return m_displayText; }
    QString picturesName() const { return m_picturesName; }

    /// "folder" in "parent", each name shortened (parent first) until the
    /// text fits `width`.
    static QString elidedText(const QString& folderName, const QString& parentName,
                              const QFontMetrics& metrics, int width);
    static QString parentFolderName(const QString& path);

signals:
    void currentPathChanged();

public slots:
    void setCurrentPath(QString path);
    void onActivated(int index);
    void onCurrentIndexChanged(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void updateText();
    QString displayText() const;
    QRect textRect() const;
    static QString stored(const QString& path);
    static bool samePath(const QString& a, const QString& b);

    QString m_defaultPath;
    QString m_currentPath;
    QString m_displayText;
    QString m_picturesName;
};
