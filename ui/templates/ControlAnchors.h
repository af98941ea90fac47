#pragma once
// Keeps the controls of a dialog built from a template at their distances to
// the edges they are anchored to, whenever the dialog is resized. The
// reference is the template size (unless SetReferenceSize gives another): a
// control anchored left and right grows by what the dialog has grown in
// width beyond it, one anchored right only moves by it; top and bottom
// likewise. Below the reference size nothing shrinks.
//
// TemplateBuilder creates one per dialog, as its child; it watches the
// dialog's resize events itself.
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <vector>

class QWidget;

class ControlAnchors : public QObject {
    Q_OBJECT
public:
    // dialog: the dialog the controls are children of; templateSize: its
    // client size in pixels as the template gives it, the reference size.
    ControlAnchors(QWidget* dialog, QSize templateSize);
    static ControlAnchors* Of(QWidget* dialog);

    // A control with its template rectangle (pixels) and ControlAnchor bits.
    void Add(QWidget* control, QRect templateRect, unsigned anchor);
    // Places every control for the dialog's present size.
    void Apply();
    // The dialog's size at which the controls sit at their template places,
    // when that is not the template size (a page cut to the frame's page
    // area). Does nothing for a dialog not built from a template.
    static void SetReferenceSize(QWidget* dialog, QSize size);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Entry {
        QPointer<QWidget> control;
        QRect templateRect;
        unsigned anchor;
    };

    QWidget* m_dialog;
    QSize m_referenceSize;
    std::vector<Entry> m_entries;
};
