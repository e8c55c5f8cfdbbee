/*
 * Runs a two-item folder combo that paints its own closed text. A new path comes from
 * setCurrentPath(), the folder dialog or the choice of item 0, and is kept in m_currentPath.
 * updateText() then derives the index, the tool tip and m_displayText from it, and paintEvent()
 * draws that cached string. currentPathChanged() reports changes, except for the first path set
 * into an empty box.
 */
#include "modules/qvStandalone/commonUiControls/PathDropDown.h"

#include <UtilsDllLumetrav1/Assert.h>
#include <UtilsDllLumetrav1/NativeDialogs.h>
#include <UtilsDllLumetrav1/ShellUtils.h>

#include <QDir>
#include <QFileInfo>
#include <QStyleOptionComboBox>
#include <QStylePainter>

namespace {
const char kSource[] = "modules/qvStandalone/commonUiControls/PathDropDown.cpp";
const QString kEllipsis = QStringLiteral("...");

// Shortens `name` by one character before its ellipsis (adding the ellipsis
// the first time); false when it cannot be shortened further.
bool shorten(QString& name)
{
    // "Documents" becomes "Documents..." and then "Document...". Three characters of the name are
    // kept, so "abc" and "abc..." both return false.
    if (!name.endsWith(kEllipsis)) {
        if (name.size() <= 3)
            return false;
        name += kEllipsis;
    }
    if (name.size() <= kEllipsis.size() + 3)
        return false;
    name.remove(name.size() - kEllipsis.size() - 1, 1);
    return true;
}
} // namespace

CPathDropDown::CPathDropDown(QWidget* parent) : RoundedCombo(parent)
{
    m_picturesName = ORVO_Lumetrav1::getWindowsMyPicturesFolderName();
    if (m_picturesName.isEmpty())
        m_picturesName = QStringLiteral("\"My Pictures\"");
    // The items are added before the signals are connected, so filling the box does not call the
    // slots.
    addItem(m_picturesName);
    addItem(tr("Custom"));
    updateText();
    connect(this, qOverload<int>(&QComboBox::activated), this, &CPathDropDown::onActivated);
    connect(this, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &CPathDropDown::onCurrentIndexChanged);
}

QString CPathDropDown::stored(const QString& path)
{
    // Makes a relative path absolute and uses native separators, so that samePath() can compare
    // plain text.
    return QDir::toNativeSeparators(QDir(path).absolutePath());
}

bool CPathDropDown::samePath(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QString CPathDropDown::parentFolderName(const QString& path)
{
    // By the path's text alone: the folders need not exist.
    const QString clean = QDir::cleanPath(QDir::fromNativeSeparators(path));
    const QString parent = QFileInfo(clean).path();
    // "D:\Photos\Trips\Rome" yields "Trips". For "D:\Photos" the parent is a root, so the
    // fallbacks below answer with "D:".
    if (clean.count(QLatin1Char('/')) > 0 && parent != clean && !QDir(parent).isRoot() &&
        parent != QLatin1String("."))
        return QDir(parent).dirName();
    if (path.startsWith(QLatin1Char('\\'))) {
        // The search starts at 2 to pass the leading "\\", so "\\server\share" yields "\\server"
        // when it gets here.
        const int separator = path.indexOf(QRegExp(QStringLiteral("[\\\\/]")), 2);
        return separator < 0 ? path : path.left(separator);
    }
    if (path.startsWith(QLatin1Char('/')))
        return QStringLiteral("/");
    return path.left(2);
}

QString CPathDropDown::elidedText(const QString& folderName, const QString& parentName,
                                  const QFontMetrics& metrics, int width)
{
    const QString pattern = tr("\"%1\" in \"%2\"");
    QString folder = folderName;
    QString parent = parentName;
    for (;;) {
        // Both names go in with one arg() call, so a "%2" inside a folder name is not replaced.
        const QString text = pattern.arg(folder, parent);
        if (metrics.elidedText(text, Qt::ElideRight, width) == text)
            return text;
        // Stops at a minimum length even if the text is still too wide. The untranslated pattern
        // has 12 characters, so the limit is 22.
        if (text.size() <= pattern.size() + 2 * kEllipsis.size() + 4)
            return text;
        if (!shorten(parent) && !shorten(folder))
            return text;
    }
}

QRect CPathDropDown::textRect() const
{
    // Used for measuring and for drawing, which must agree. A box 200 wide leaves 146 for text.
    return rect().adjusted(19, 0, -35, 0);
}

QString CPathDropDown::displayText() const
{
    if (samePath(m_currentPath, m_defaultPath))
        return m_picturesName;
    QDir dir(m_currentPath);
    // dirName() is empty for a root, so the path itself is shown.
    const QString folder = dir.isRoot() ? m_currentPath : dir.dirName();
    return elidedText(folder, parentFolderName(m_currentPath), fontMetrics(), textRect().width());
}

void CPathDropDown::updateText()
{
    // Keeps setCurrentIndex() from calling onCurrentIndexChanged(). It blocks this object's other
    // signals too, so currentPathChanged() has to be emitted outside this method.
    const QSignalBlocker blocker(this);
    setCurrentIndex(samePath(m_currentPath, m_defaultPath) ? 0 : 1);
    setToolTip(samePath(m_currentPath, m_picturesName) ? m_defaultPath : m_currentPath);
    m_displayText = displayText();
    update();
}

// Runs on a repeated choice of "Custom" as well, which reopens the dialog. After a cancel,
// updateText() puts the index back to match the unchanged path.
void CPathDropDown::onActivated(int index)
{
    if (index == 1) {
        const QString chosen = ORVO_Lumetrav1::CNativeDialogs::getInstance()->getExistingDirectory(
            this, tr("Upload directory"), m_currentPath, QFileDialog::ShowDirsOnly);
        if (!chosen.isEmpty() && !samePath(stored(chosen), m_currentPath)) {
            m_currentPath = stored(chosen);
            emit currentPathChanged();
        }
    }
    updateText();
}

void CPathDropDown::onCurrentIndexChanged(int index)
{
    ORVO_ASSERT(!m_defaultPath.isEmpty(), kSource, 131, nullptr);
    if (index == 0 && m_currentPath != m_defaultPath) {
        m_currentPath = m_defaultPath;
        updateText();
        emit currentPathChanged();
    }
}

void CPathDropDown::setCurrentPath(QString path)
{
    const QString value = stored(path);
    if (samePath(value, m_currentPath))
        return;
    // The first path is the initial state and not a change, so it is set without a signal.
    const bool hadPath = !m_currentPath.isEmpty();
    m_currentPath = value;
    updateText();
    if (hadPath)
        emit currentPathChanged();
}

void CPathDropDown::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    option.currentText.clear();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawText(textRect(), Qt::AlignLeft | Qt::AlignVCenter, m_displayText);
}

void CPathDropDown::showEvent(QShowEvent* event)
{
    RoundedCombo::showEvent(event);
    // m_displayText was shortened for the width at that time, so it is computed again for the
    // width at show.
    updateText();
}
