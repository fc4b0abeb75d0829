#pragma once

#include "room_ui/TemplateQZDialog.h"

class QComboBox;
class QLabel;
class QPushButton;

// The modal dialog in which the teacher picks the site the timetable loads
// from: the data provider's course-table hosts with their measured delays.
// OK reports the choice (changed or not) and closes; the close button
// closes without a report. Only the index of the last choice outlives a
// dialog (process-wide).
//
// Threads: GUI thread.
class CourseTableHostListWidget : public TemplateQZDialog
{
    Q_OBJECT
public:
    explicit CourseTableHostListWidget(QWidget* parent = nullptr);
    ~CourseTableHostListWidget() override;

    QString GetDialogTitle() override { return QString(); }
    QWidget* GetCenterWidget() override { return this; }
    bool CanCloseDialog() override { return true; }
    void OnDialogClose() override {}

    QComboBox* HostList() const { return host_list_comboBox_; }
    QPushButton* OkButton() const { return pushButton_; }
    QPushButton* CloseButton() const { return close_btn_; }
    // The product's default main host: where every dialog starts.
    static QString DefaultMainHost();
    static void ResetLastIndexForTests();

signals:
    void emitChangeCourseTableHost(bool is_change, QString host);

private slots:
    void on_pushButton_clicked();
    void on_host_list_comboBox_activated(int index) { (void)index; }

private:
    QString cur_host_;
    QLabel* label_ = nullptr;
    QComboBox* host_list_comboBox_ = nullptr;
    QPushButton* pushButton_ = nullptr;
    QPushButton* close_btn_ = nullptr;
};
