#pragma once

#include <QWidgetAction>

class QLabel;

/// A rich help text packaged as a widget action: it builds its content (a
/// word-wrapped rich-text label) and knows how wide its balloon is.
class ToolTipAction : public QWidgetAction
{
public:
    ToolTipAction();

    /// A new content widget without parent, in the current translation.
    virtual QWidget* createContent() = 0;
    virtual int popupWidth() { return 260; }

    /// Builds the action's widget once: the content above an 8-pixel spacer,
    /// `popupWidth()` wide and as high as the text needs at that width.
    void prepareWidget();

    /// A title as shown for the language id: wrapped in bold for 2052 and
    /// 1041, whose fonts have no bold face of their own.
    static QString titleText(const QString& title, uint languageId);
    /// The same for the current interface language.
    static QString titleText(const QString& title);

protected:
    /// A label without parent showing `html`.
    static QLabel* richLabel(const QString& html);
};

class ToolTipRawAction : public ToolTipAction
{
    Q_OBJECT
public:
    ToolTipRawAction() = default;
    QWidget* createContent() override;
};

class ToolTipRawToJpegAction : public ToolTipAction
{
    Q_OBJECT
public:
    ToolTipRawToJpegAction() = default;
    QWidget* createContent() override;
    int popupWidth() override { return 350; }
};

class ToolTipOutputFormatAction : public ToolTipAction
{
    Q_OBJECT
public:
    ToolTipOutputFormatAction() = default;
    QWidget* createContent() override;
};

class EstimationTimeToolTipActionHQ : public ToolTipAction
{
    Q_OBJECT
public:
    EstimationTimeToolTipActionHQ() = default;
    QWidget* createContent() override;
};

class EstimationTimeToolTipActionStilla : public ToolTipAction
{
    Q_OBJECT
public:
    EstimationTimeToolTipActionStilla() = default;
    QWidget* createContent() override;
};

class EstimationTimeToolTipActionNoctis : public ToolTipAction
{
    Q_OBJECT
public:
    EstimationTimeToolTipActionNoctis() = default;
    QWidget* createContent() override;
};
