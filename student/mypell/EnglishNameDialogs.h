#pragma once

#include "widgets/ScaledImageWidget.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

class ImageAutoZoomButton;
class ImageCheckBox;
class ImageColorButton;
class QLabel;
class QLineEdit;
class QPushButton;

// The English name suggestions over a dimmed window: six names for boys or
// girls from the student web service, another six with the change button;
// the confirmed name goes out by signal. Deletes itself when closed.
//
// Threads: GUI thread; the names reply arrives queued on it.
class EnglishNameSelection : public ScaledImageWidget
{
    Q_OBJECT
public:
    static constexpr unsigned long kNamesTask = 701;

    explicit EnglishNameSelection(QWidget* parent = nullptr);

    void SetCurSexText(QString cur_sex);
    void RequestEnglishNames(int kind);
    void onGetEnglishNameResponse(int res_code, QByteArray data);

    int CurrentKind() const { return m_kind; }
    // The six name buttons in their order.
    QList<ImageCheckBox*> NameButtons() const;
    QPushButton* BoyTab() const { return m_boyTab; }
    QPushButton* GirlTab() const { return m_girlTab; }
    ImageAutoZoomButton* ChangeButton() const { return m_change; }
    ImageAutoZoomButton* CertainButton() const { return m_certain; }
    ImageColorButton* CloseButton() const { return m_close; }

signals:
    void SignalSelectEnglishName(QString name);

public slots:
    void SlotCloseBtnClicked();
    void SlotChangeBtnClicked();
    void SlotCertainBtnClicked();
    void SlotBoyNameBtnClicked();
    void SlotGirlNameBtnClicked();
    void SlotNameBtnClicked();
    void OnNetworkResponse(unsigned long ul_task_id, int res_code, QByteArray data, QVariant var_task_data);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ShowTab(bool girl);

    int m_kind = 0;
    ScaledImageWidget* m_panel = nullptr;
    QLabel* m_title = nullptr;
    QPushButton* m_boyTab = nullptr;
    QPushButton* m_girlTab = nullptr;
    QLabel* m_boyLine = nullptr;
    QLabel* m_girlLine = nullptr;
    QWidget* m_names = nullptr;
    ImageAutoZoomButton* m_change = nullptr;
    ImageAutoZoomButton* m_certain = nullptr;
    ImageColorButton* m_close = nullptr;
};

// The typed English name over a dimmed window; an empty text sends
// nothing. Deletes itself when closed.
//
// Threads: GUI thread.
class InputEnglishName : public ScaledImageWidget
{
    Q_OBJECT
public:
    explicit InputEnglishName(QWidget* parent = nullptr);

    void SetEnglishName(QString name);
    QLineEdit* NameEdit() const { return m_edit; }
    ImageAutoZoomButton* CertainButton() const { return m_certain; }
    ImageColorButton* CloseButton() const { return m_close; }

signals:
    void SignalCurEnglishName(QString name);

public slots:
    void SlotCloseBtnClicked();
    void SlotCertainBtnClicked();

protected:
    void showEvent(QShowEvent* event) override;

private:
    ScaledImageWidget* m_panel = nullptr;
    QLineEdit* m_edit = nullptr;
    ImageAutoZoomButton* m_certain = nullptr;
    ImageColorButton* m_close = nullptr;
};
