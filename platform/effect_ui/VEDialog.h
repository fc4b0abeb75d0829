#pragma once

#include "effect_ui/VEManager.h"
#include "frame_view/FrameView.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QWidget>

class QTabWidget;

namespace effectui {

// The preview area: paints the newest frame of the render source (the
// class camera as the room's input has it) while one comes, else of the
// render target it was given; pulled at display rate while shown.
class PreviewArea : public frameview::FrameView, public IVEPreview
{
    Q_OBJECT
    Q_PROPERTY(qulonglong target READ Target)
    Q_PROPERTY(bool mirrored READ Mirrored)
    Q_PROPERTY(int cameraOpen READ CameraOpen)
    Q_PROPERTY(bool fromSource READ FromSource)

public:
    explicit PreviewArea(QWidget* parent);
    ~PreviewArea() override;

    void SetLRMirror(bool mirror) override;
    void SetCameraOpenResult(bool opened) override;
    void ShowTarget(quint64 target) override;

    // -1 not told yet, 0 failed, 1 opened.
    int CameraOpen() const { return m_open; }
    // The picture is the render source's.
    bool FromSource() const { return m_fromSource; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void Poll() override;

private:
    bool PollSource();
    void StopSource();

    int m_open = -1;
    bool m_sourceStarted = false;
    bool m_fromSource = false;
    quint64 m_sourceSeen = 0;
    QElapsedTimer m_sourceFresh;
};

// Runs a dialog of this library until it closes, modal to its window.
int RunWindowModal(QDialog* dialog);

class DetectDialog : public QDialog, public IVEDialog
{
    Q_OBJECT

public:
    DetectDialog(QWidget* parent, const QString& title);
    ~DetectDialog() override;

    int Exec() override;
    IVEPreview* GetPreview() override { return m_preview; }
    QWidget* GetWidget() override { return this; }

    void AddPage(IVESubUI* page, bool withPreview);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnTabChanged(int index);
    void OnSave();

    QTabWidget* m_tabs = nullptr;
    PreviewArea* m_preview = nullptr;
    struct Page
    {
        IVESubUI* page = nullptr;
        QPointer<QWidget> widget; // the page's widget: it may leave the dialog
        QWidget* tab = nullptr;
    };
    // Null when the page's widget is gone or no longer in this dialog.
    IVESubUI* PageOf(int index) const;

    QList<Page> m_pages;
    bool m_loaded = false;
};

} // namespace effectui
