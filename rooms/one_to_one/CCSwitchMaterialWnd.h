#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QWidget>

class ImageColorButton;
class QLabel;
class QListWidget;
class QListWidgetItem;
class RoomContext;
class UpdateCCMaterialListNetTask;

// One row of the consultant's material list: the type tag ("Lecture
// Materials" for the back-end's materials, "Textbooks" for the course's
// own book), the name, and either "Current Textbooks" or the switch button.
class CCSwitchMaterialItem : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString materialName READ MaterialName)
    Q_PROPERTY(bool current READ IsCurrent)
public:
    explicit CCSwitchMaterialItem(QWidget* parent);

    void SetMaterialInfo(quint64 id, int type, const QString& name);
    void SetCurrentState();
    void SetNormalState();

    quint64 MaterialId() const { return m_id; }
    int MaterialType() const { return m_type; }
    QString MaterialName() const;
    QString TypeText() const;
    bool IsCurrent() const;
    ImageColorButton* SwitchButton() const { return m_switch; }

signals:
    void signalSwitchMaterial(qulonglong uMaterialId);

public slots:
    void slotSwitchMaterial();

private:
    QLabel* m_typeLabel = nullptr;
    QLabel* m_name = nullptr;
    QLabel* m_state = nullptr;
    ImageColorButton* m_switch = nullptr;
    quint64 m_id = 0;
    int m_type = -1;
};

// The consultant's material window, a bubble under the caption's switch
// button while it controls the class: the course's own book first, then the
// lecture materials the back-end offers (asked for once, when the window
// is made). The rows are built once, at the first ShowMaterialList; a
// choice hands the material's book data on and closes the window.
//
// Threads: GUI thread; the list reply arrives queued on it.
class CCSwitchMaterialWnd : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kCourseBook = 1;
    static constexpr int kLectureMaterial = 0;
    static constexpr int kRowHeight = 46;

    CCSwitchMaterialWnd(const RoomContext* context, QWidget* parent);

    void ShowMaterialList(const QString& courseBookJson);
    void SetCurrentMaterial(quint64 id);
    quint64 CurrentMaterial() const { return m_current; }
    QListWidget* List() const { return m_list; }
    CCSwitchMaterialItem* Row(quint64 id) const;
    QList<CCSwitchMaterialItem*> Rows() const;
    const QJsonArray& MaterialList() const { return m_materials; }

signals:
    void signalSwitchMaterial(qulonglong uMaterialId, QString strBookData);

public slots:
    void slotUpdateMaterialList();
    void slotRequestMaterialList(unsigned long requestId, int resCode, QByteArray data);
    void slotSwitchMaterial(qulonglong id);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void AddRow(quint64 id, int type, const QString& name, const QString& bookData);
    void AdjustListSize();
    static QString NameOf(const QJsonObject& book);

    quint64 m_current = 0;
    const RoomContext* m_context = nullptr;
    QMap<quint64, QListWidgetItem*> m_rows;
    QMap<quint64, QString> m_bookData;
    QMap<quint64, int> m_types;
    QListWidget* m_list = nullptr;
    QJsonArray m_materials;
    bool m_built = false;
    QPointer<UpdateCCMaterialListNetTask> m_request;
};
