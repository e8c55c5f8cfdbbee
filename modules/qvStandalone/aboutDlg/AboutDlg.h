#pragma once

#include "modules/qvStandalone/Dialogs/BaseDialog.h"

#include <QPointer>

class QStackedWidget;

namespace Ui {
struct aboutDlg;
}

/// The about card: product name, version, the maker's link and logos, the
/// licence agreement in the user's language and the notices of the libraries
/// the program contains. It closes on any press outside it and when the
/// program loses activation.
class CAboutDlg : public CBaseDialog
{
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent);
    ~CAboutDlg() override;

public slots:
    /// Opens web links of the agreement in the desktop browser; others are ignored.
    void onLinkClicked(QString link);

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    std::unique_ptr<Ui::aboutDlg> ui;
    QPointer<QStackedWidget> m_stackedWidget;
};
