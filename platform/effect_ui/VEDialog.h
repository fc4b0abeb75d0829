#pragma once

#include "effect_ui/VEManager.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <cstdint>

class QTabWidget;
class QTimer;

namespace effectui {

// The preview area: paints the newest frame of the render source (the
// class camera as the room's input has it) while one comes, else of the
// render target it was given; pulled at display rate while shown.
class PreviewArea : public QWidget, public IVEPreview
{
    Q_OBJECT
    Q_PROPERTY(qulonglong framesPainted READ FramesPainted)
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

    qulonglong FramesPainted() const { return m_painted; }
    qulonglong Target() const { return m_target; }
    bool Mirrored() const { return m_mirror; }
    // -1 not told yet, 0 failed, 1 opened.
    int CameraOpen() const { return m_open; }
    // The picture is the render source's.
    bool FromSource() const { return m_fromSource; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void Poll();
    bool PollSource();
    void StopSource();

    QTimer* m_timer = nullptr;
    quint64 m_target = 0;
    quint64 m_seen = 0;
    qulonglong m_painted = 0;
    bool m_mirror = false;
    int m_open = -1;
    QImage m_image;
    bool m_sourceStarted = false;
    bool m_fromSource = false;
    quint64 m_sourceSeen = 0;
    QElapsedTimer m_sourceFresh;
};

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
