#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;

// The full-screen progress of a recorded video's upload: the screen dimmed,
// a white card with a title, a message, the bar and the percentage.
//
// Threads: GUI thread.
class UploadProgressDialog : public QDialog
{
    Q_OBJECT
public:
    explicit UploadProgressDialog(QWidget* parent = nullptr);

    // Clamped to 0...100.
    void SetProgress(int percent);
    void SetMessage(const QString& text);
    int Progress() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* m_card = nullptr;
    QLabel* m_titleLabel = nullptr;
    QLabel* m_messageLabel = nullptr;
    QProgressBar* m_progressBar = nullptr;
    QLabel* m_percentLabel = nullptr;
};
