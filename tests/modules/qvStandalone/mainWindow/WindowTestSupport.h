// Helpers of the main-window tests: the window itself and its own dialogs.
#pragma once

#include "modules/qvStandalone/mainWindow/QueueBrowserWindow.h"
#include "support/TestData.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace LumTest {
/// Answers every dialog of a class (by `inherits`) that is shown while it
/// lives: `answer` runs from inside the dialog's own event loop, right after
/// the dialog came up.
class DialogAnswerer : public QObject
{
public:
    DialogAnswerer(const char* className, std::function<void(QDialog*)> answer)
        : m_className(className), m_answer(std::move(answer))
    {
        qApp->installEventFilter(this);
    }

    int shown = 0;

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::Show && object->isWidgetType() && object->inherits(m_className)) {
            if (auto* dialog = qobject_cast<QDialog*>(object)) {
                ++shown;
                QPointer<QDialog> guarded(dialog);
                QTimer::singleShot(0, this, [this, guarded] {
                    if (guarded)
                        m_answer(guarded);
                });
            }
        }
        return QObject::eventFilter(object, event);
    }

private:
    const char* m_className;
    std::function<void(QDialog*)> m_answer;
};

/// Opens a new main window, translated and shown, in `window`; true once it
/// is exposed.
inline bool openMainWindow(std::unique_ptr<CQueueBrowserWindow>& window)
{
    window = std::make_unique<CQueueBrowserWindow>(nullptr);
    window->retranslate();
    window->show();
    return QTest::qWaitForWindowExposed(window.get());
}

/// Copies shared test raws (paths below the test-data folder) into `folder`;
/// returns the copies made.
inline QStringList copyTestFiles(const QString& folder, const QStringList& files)
{
    QStringList copies;
    for (const QString& file : files) {
        const QString source = testDataFile(file);
        const QString target = folder + QLatin1Char('/') + QFileInfo(source).fileName();
        if (QFile::copy(source, target))
            copies << target;
    }
    return copies;
}
} // namespace LumTest
