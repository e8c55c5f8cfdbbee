#include "modules/qvStandalone/onboarding/OnboardingDialog.h"

#include <UtilsDllLumetrav1/Settings.h>

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

const QString kOnboardingWasShownKey = QStringLiteral("OnboardingWasShown1.0.12.208");

bool isOnboardingEnabled()
{
    return ORVO_Lumetrav1::CSettings::getStringFromPreferencesFile(QStringLiteral("Onboarding/Disable"),
                                                                   QStringLiteral("0")) == QLatin1String("0");
}

OnboardingDialog::OnboardingDialog(QWidget* parent)
    : QDialog(parent), m_text(new QLabel(this)), m_close(new QPushButton(this))
{
    setObjectName(QStringLiteral("OnboardingDialog"));
    m_text->setObjectName(QStringLiteral("onboardingText"));
    m_text->setWordWrap(true);
    m_close->setObjectName(QStringLiteral("onboardingClose"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    layout->addWidget(m_close, 0, Qt::AlignRight);
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
    retranslate();
}

OnboardingDialog::~OnboardingDialog() = default;

void OnboardingDialog::retranslate()
{
    setWindowTitle(tr("What is %1?").arg(QStringLiteral("Orvo Lumetra")));
    m_text->setText(tr("%1 turns your camera raw files into cleaner DNG or JPEG files before you edit them. "
                       "Add photos, choose a processing mode and an output folder, and process them: "
                       "your originals are never changed.")
                        .arg(QStringLiteral("Orvo Lumetra")));
    m_close->setText(tr("Get started"));
}

void OnboardingDialog::showEvent(QShowEvent* event)
{
    ORVO_Lumetrav1::CSettings().setValue(kOnboardingWasShownKey, true);
    QDialog::showEvent(event);
}
