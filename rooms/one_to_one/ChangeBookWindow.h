#pragma once

#include <QStringList>
#include <QWidget>

class QFrame;
class QLabel;
class QListWidget;
class QPushButton;

// One book of the material list: its name (cut with an ellipsis when too
// wide, whole in the tool tip; plain text, as names come from the server) and
// a "Switch" link that reports the book's index.
//
// Threads: GUI thread.
class ChangeBookListItem : public QWidget
{
    Q_OBJECT
public:
    explicit ChangeBookListItem(QWidget* parent = nullptr);

    void SetBookInfo(int index, QString name);
    int Index() const { return m_index; }

signals:
    void signChangeBook(int index);

public slots:
    void slotChangeBook();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int m_index = -1;
    QFrame* m_frame = nullptr;
    QLabel* m_name = nullptr;
    QPushButton* m_switch = nullptr;
};

// The teacher's material list: one item per book name; choosing one emits
// its index and hides the window. A child of the room widget.
//
// Threads: GUI thread.
class ChangeBookWindow : public QWidget
{
    Q_OBJECT
public:
    explicit ChangeBookWindow(QWidget* parent = nullptr);

    void SetBookList(QStringList names);
    int BookCount() const;

signals:
    void signChangeBook(int bookIndex);

public slots:
    void slotChangeBook(int bookIndex);

private:
    QListWidget* m_list = nullptr;
};
