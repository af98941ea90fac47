#pragma once
// The base of both wizard pages: a child widget of the frame. A page object
// can exist before its window: CreatePageWindow builds the page's controls
// and runs its initialisation, the first time the frame shows the page.
#include <QWidget>

struct InstallerSession;

class CDefinedPropertyPage : public QWidget {
    Q_OBJECT
public:
    explicit CDefinedPropertyPage(InstallerSession& session);

    // Builds the controls as children of this widget, makes owner (the
    // frame's page area) its parent, and runs OnInitDialog. The page stays
    // hidden and disabled; the frame shows and enables it. Once only.
    void CreatePageWindow(QWidget* owner);

    // Called by the frame after the page became current; result ignored.
    virtual int OnPageShown() { return 1; }
    // The page's handling of a close request; by default nothing visible
    // happens (the framework's cancel, which pages ignore).
    virtual void OnPageClose() {}
    virtual int CanGoBack() { return 1; }
    virtual int CanGoNext() { return ValidatePage(); }
    virtual int ValidatePage() { return 1; }

    // 0 until the device page's first search has returned.
    int m_bPageReady = 0;

protected:
    // The page's controls, built from its form.
    virtual void BuildControls() = 0;
    // The page's initialisation, after its controls exist.
    virtual void OnInitDialog() {}

    // Enter and Escape inside a page do nothing: the keys stop here.
    void keyPressEvent(QKeyEvent* event) override;

    InstallerSession& m_session;

private:
    bool m_bWindowCreated = false;
};
