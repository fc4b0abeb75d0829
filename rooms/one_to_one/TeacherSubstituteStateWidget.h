#pragma once

#include <QRect>
#include <QString>
#include <QWidget>

class QLabel;

// The picture strip at the top of each page of the substitution window:
// its background by kind and the round head pictures of the teachers.
//
// Threads: GUI thread.
class TeacherSubstituteStateWidget : public QWidget
{
    Q_OBJECT
public:
    TeacherSubstituteStateWidget(int kind, QWidget* parent = nullptr);

    void SetOriginImage(QString path);
    void SetNowImage(QString path);
    void SetNowAgreeImage(QString path);
    int Kind() const { return m_kind; }

private:
    QLabel* Head(const QRect& at, const QString& picture, const QString& mask);
    void SetHead(QLabel* head, QString path, int radius, const char* logText);

    int m_kind = 0;
    QLabel* m_origin = nullptr;
    QLabel* m_now = nullptr;
};
