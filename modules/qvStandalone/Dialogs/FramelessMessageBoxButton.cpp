/*
 * A push button that swaps in its clicked text when pressed and exposes its states to the style
 * sheet as dynamic properties.
 */
#include "modules/qvStandalone/Dialogs/FramelessMessageBoxButton.h"

#include <QStyle>
#include <QVariant>

FramelessMessageBoxButton::FramelessMessageBoxButton(const QString& text, QWidget* parent,
                                                     FramelessMessageBoxButtonRole role)
    : QPushButton(text, parent), m_clickedText(text), m_role(role)
{
    // Otherwise a button in a dialog would be auto-default and could take Return.
    setAutoDefault(false);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QPushButton::clicked, this, &FramelessMessageBoxButton::onButtonClicked);
}

FramelessMessageBoxButton::~FramelessMessageBoxButton() = default;

// Qt does not re-evaluate property selectors by itself when a dynamic property changes.
void FramelessMessageBoxButton::repolish()
{
    style()->unpolish(this);
    style()->polish(this);
    repaint();
}

void FramelessMessageBoxButton::setDisabledState(bool st)
{
    setProperty("DisabledState", st);
    // The widget stays enabled, but while blocked it emits no clicked().
    blockSignals(st);
    repolish();
}

void FramelessMessageBoxButton::setClickedState()
{
    setProperty("ClickedState", true);
    blockSignals(true);
    repolish();
}

void FramelessMessageBoxButton::setClickedText(const QString& txt)
{
    m_clickedText = txt;
}

void FramelessMessageBoxButton::onButtonClicked()
{
    setText(m_clickedText);
}
