#pragma once

#include "widgets/ScaledImageWidget.h"

#include <QString>

class ImageAutoZoomButton;
class ImageCheckBox;
class ImageColorButton;

// The personal centre's sex dialog: boy or girl over a dimmed window; it
// answers with "男孩" or "女孩" and deletes itself when closed.
//
// Threads: GUI thread.
class SexSelection : public ScaledImageWidget
{
    Q_OBJECT
public:
    explicit SexSelection(QWidget* parent = nullptr);

    void SetCurSex(const QString& sex);
    ImageCheckBox* BoyBox() const { return m_boy; }
    ImageCheckBox* GirlBox() const { return m_girl; }
    ImageAutoZoomButton* CertainButton() const { return m_certain; }
    ImageColorButton* CloseButton() const { return m_close; }

signals:
    void SignalCurSexText(QString sex);

private slots:
    void SlotBoyBtnClicked();
    void SlotGirlBtnClicked();
    void SlotCertainBtnClicked();
    void SlotCloseBtnClicked();

protected:
    void showEvent(QShowEvent* event) override;

private:
    ScaledImageWidget* m_panel = nullptr;
    ImageCheckBox* m_boy = nullptr;
    ImageCheckBox* m_girl = nullptr;
    ImageAutoZoomButton* m_certain = nullptr;
    ImageColorButton* m_close = nullptr;
};
