#pragma once

#include <QFrame>
#include <QStringList>
#include <QWidget>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;

// The header of the consultant's state drop-down: the chosen state's text
// and an arrow that opens or closes the list.
class CustomComboBoxHeader : public QWidget
{
    Q_OBJECT
public:
    explicit CustomComboBoxHeader(QWidget* parent = nullptr);

    void SetText(const QString& text);
    QString Text() const;
    // Closes an open header the way a click on its arrow does.
    void resetCloseStatus();
    // The closed look without a signal.
    void SetClosed();
    bool IsOpen() const { return m_open; }

signals:
    void showDropList();
    void hideDropList();

public slots:
    void slotClick();

private:
    void SetFrameLook(bool open, int border);

    QFrame* m_frame = nullptr;
    QPushButton* m_text = nullptr;
    QPushButton* m_down = nullptr;
    QPushButton* m_up = nullptr;
    bool m_open = false;
};

// One row of the drop-down: a check mark and the state's text, greyed out
// while the state cannot be chosen.
class CCStatusComboBoxItem : public QWidget
{
    Q_OBJECT
public:
    CCStatusComboBoxItem(QWidget* parent, bool disabled);

    void SetData(int state, const QString& text);
    void SetEnabledLook(bool enabled);
    void SetSelected(bool on);
    bool IsRowEnabled() const { return m_disabled == 0; }
    bool IsSelected() const { return m_selected; }
    int State() const { return m_state; }
    QString Text() const;

private:
    int m_disabled = 0;
    int m_state = 0;
    QLabel* m_check = nullptr;
    QLabel* m_text = nullptr;
    bool m_selected = false;
};

// The consultant's choice of presence: 1 Invisible, 2 Voice Call, 3 Class
// Control. Modes: 1 hidden, 2 the first two states, 3 all three with Class
// Control greyed out, 4 all three.
class ControlStatusComboBox : public QWidget
{
    Q_OBJECT
public:
    explicit ControlStatusComboBox(QWidget* parent = nullptr);
    ~ControlStatusComboBox() override;

    void SetCurrentIndex(int state);
    void SetMode(int mode);
    void CloseDropList();

    int CurrentState() const { return m_current; }
    int Mode() const { return m_mode; }
    QListWidget* DropList() const { return m_list; }
    CustomComboBoxHeader* Header() const { return m_header; }
    CCStatusComboBoxItem* Row(int index) const;
    int RowCount() const;

signals:
    void signalChangeControlState(int nRoomStatus);

public slots:
    void slotShowDropList();
    void slotHideDropList();
    void slotSelectItem(QListWidgetItem* item);

private:
    void FillRows(int count, bool thirdEnabled);

    QListWidget* m_list = nullptr;
    CustomComboBoxHeader* m_header = nullptr;
    QStringList m_texts;
    int m_current = 0;
    int m_mode = 0;
};
