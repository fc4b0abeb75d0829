#pragma once

#include "common/QZExport.h"
#include "widgets/FrameWidgets.h"
#include "widgets/ScaledImageWidget.h"

#include <QPointer>
#include <functional>

class ImageColorButton;

// Student-style boxes: a dark mask over the parent and a picture-framed box
// in its middle. Answers: 0 close button, 1 left button, 2 right button.
// Pictures come from WidgetEnv::ImageFolder(); the right-to-left layout from
// WidgetEnv::IsReverse(), read when a box is built. GUI thread only.
class QZ_API IStudentMessageBox
{
public:
    using FinishedCallback = std::function<void(int id, int button)>;

    // Non-modal; the callback (may be empty) runs inside the click, before
    // the mask closes.
    static void CreateStudentMessageBox(bool showClose, QString leftCaption, QString rightCaption,
                                        QString title, QString text, int id, FinishedCallback callback,
                                        int headerType, QWidget* parent, int textAlignment, int width,
                                        int height);
    static int CreateModleStudentMessageBox(bool showClose, QString leftCaption, QString rightCaption,
                                            QString title, QString text, int headerType, QWidget* parent,
                                            int textAlignment, int width, int height);
    static void CreateUpdateTipMessageBox(bool showClose, bool abroad, bool showUpgrade, QString text,
                                          QString secondText, QWidget* parent, int width, int height);
    // A small notice window at the primary screen's centre (centred non-zero)
    // or bottom-right corner; it stays until its close button is clicked.
    static void CreateNoticeMessageBox(const QString& title, const QString& text, QWidget* parent,
                                       int centred);

private:
    IStudentMessageBox() {}
    ~IStudentMessageBox() {}
    IStudentMessageBox(const IStudentMessageBox&) = delete;
    IStudentMessageBox& operator=(const IStudentMessageBox&) = delete;
};

// Modal colour mask that follows its parent's position and size.
class QZ_API MarkMessageDialog : public BackgroundColorDialog
{
public:
    MarkMessageDialog(const QColor& color, QWidget* parent);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_parent;
};

class QZ_API StudentMessageBox : public ScaledImageWidget
{
    Q_OBJECT
    friend class IStudentMessageBox;

public:
    int GetResult() const { return m_result; }
    bool IsReverse() const { return m_reverse; }

signals:
    void FinishedMessageSignal(int id, int button);

protected:
    StudentMessageBox(int id, const QString& title, const QString& text, int textAlignment, int width,
                      int height, QWidget* mask);
    void paintEvent(QPaintEvent* event) override;

private slots:
    void OnClickClose();
    void OnClickLeftButton();
    void OnClickRightButton();

private:
    void SetReverse(bool reverse) { m_reverse = reverse; }
    void BuildButtons(const QString& leftCaption, const QString& rightCaption);
    void BuildCloseButton();
    void Finish(int button);

    int m_id = 0;
    QString m_title;
    QString m_text;
    int m_result = 0;
    int m_width = 0;
    int m_height = 0;
    int m_textAlignment = Qt::AlignCenter;
    bool m_reverse = false;
};

class QZ_API UpdateTipMessageBox : public ScaledImageWidget
{
    Q_OBJECT
    friend class IStudentMessageBox;

signals:
    // Declared for symmetry with the student box; never emitted.
    void FinishedMessageSignal(int id, int button);

protected:
    UpdateTipMessageBox(const QString& text, const QString& secondText, int width, int height, QWidget* mask);
    void paintEvent(QPaintEvent* event) override;

private slots:
    void OnClickClose();
    void OnClickLeftButton();
    void OnClickRightButton();

private:
    void SetReverse(bool reverse) { m_reverse = reverse; }
    void SetLogo(const QPixmap& logo) { m_logo = logo; }
    void BuildCloseButton();
    void BuildUpgradeButton(const QString& caption);

    QPixmap m_logo;
    QString m_text;
    QString m_secondText;
    int m_width = 0;
    int m_height = 0;
    bool m_reverse = false;
};

// Builds the notice content into a holder window; it is owned by (and goes
// with) the holder.
class QZ_API NoticeMessageBox : public QWidget
{
    Q_OBJECT
public:
    NoticeMessageBox(const QString& title, const QString& text, int width, int height, QWidget* holder);
    QWidget* ContentArea() const { return m_content; }

private:
    QWidget* m_content = nullptr;
};
