#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
struct LicenseAgreement;
}

/// Shows a licence agreement loaded from a local HTML file and lets the user
/// save it (as HTML or plain text) or copy it to the clipboard.
class LicenseAgreement : public QDialog
{
    Q_OBJECT
public:
    /// `htmlFile` is the local HTML file shown (and read again by save and copy).
    explicit LicenseAgreement(const QString& htmlFile, QWidget* parent = nullptr);
    ~LicenseAgreement() override;

public slots:
    void onSaveAs();
    void onCopy();

private:
    QByteArray sourceBytes() const;

    std::unique_ptr<Ui::LicenseAgreement> ui;
};
