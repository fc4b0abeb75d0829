#pragma once

#include "common/QZExport.h"

#include <QDialog>

class QLabel;
class QPushButton;

enum EMsgButtonType
{
    MSG_BUTTON_NONE = 0,        // no buttons
    MSG_BUTTON_CANCEL_ONLY = 1, // the sure button hidden
    MSG_BUTTON_SURE_ONLY = 2,   // the cancel button hidden
    MSG_BUTTON_BOTH = 3,
};

// Small frameless confirmation dialog: title, one message, up to two
// buttons. Reports the choice through emitSelectItem and closes (hides).
class QZ_API MsgBoxDialog : public QDialog
{
    Q_OBJECT
public:
    explicit MsgBoxDialog(QWidget* parent = nullptr);
    void SetTip(const QString& message, int buttonType);

    QPushButton* SureButton() const { return m_sureButton; }
    QPushButton* CancelButton() const { return m_cancelButton; }
    QLabel* MessageLabel() const { return m_messageLabel; }

signals:
    void emitSelectItem(const bool& ok);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QPushButton* m_sureButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QLabel* m_messageLabel = nullptr;
    QPoint m_dragOffset;
};
