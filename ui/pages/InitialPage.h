#pragma once
// The package page: the path of the package file, typed or chosen in the
// file dialog, checked when the user presses Next and handed on in
// PackagePath.
#include "ui/wizard/CDefinedPropertyPage.h"

class QLineEdit;

class InitialPage : public CDefinedPropertyPage {
    Q_OBJECT
public:
    explicit InitialPage(InstallerSession& session);

    // 1 when the path names something that exists (then stored in
    // PackagePath); otherwise tells the user why and returns 0.
    int ValidatePage() override;

    QLineEdit* PathEdit() const { return m_pathEdit; }

protected:
    void BuildControls() override;

private:
    void OnBrowse();

    QLineEdit* m_pathEdit = nullptr;
};
