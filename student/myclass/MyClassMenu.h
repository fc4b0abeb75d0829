#pragma once

#include "MyClassRequestTask.h"
#include "widgets/ScaledImageWidget.h"

class QScrollArea;

// The course type popup of the my-classes page: a mask over the main
// window with the list of types under the page's course type button. A
// choice emits the type's name and number (-1 for all) and closes it; a
// press on the mask closes it without a choice. Deletes itself when closed.
//
// Threads: GUI thread.
class MyClassMenu : public ScaledImageWidget
{
    Q_OBJECT
public:
    MyClassMenu(const LessonTypeList& types, QWidget* parent = nullptr);

    void MoveTopMenu(int x, int y);
    ScaledImageTopMenu* TopMenu() const { return m_topMenu; }
    QScrollArea* ScrollArea() const { return m_scrollArea; }
    // The entries' buttons, the all entry first.
    QList<ImageColorButton*> Buttons() const { return m_buttons; }

signals:
    void SignalBtnCourseTypeClicked(QString course_type_name, long course_type);

public slots:
    void SlotMenuWidgetHide();
    void SlotCourseTypeClicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ScaledImageTopMenu* m_topMenu = nullptr;
    QScrollArea* m_scrollArea = nullptr;
    LessonTypeList m_types;
    QList<ImageColorButton*> m_buttons;
    bool m_closing = false;
};
