#pragma once

#include "room_ui/QZUIRoomExport.h"
#include "room_ui/VideoDecorate.h"
#include "widgets/ScaledImageWidget.h"

#include <QLabel>
#include <QList>
#include <QPair>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <vector>

class QPushButton;
class QScrollArea;
class ViewVideoDecorate;

// What a decoration tile tells its window when a drag of it ends.
class QZUIROOM_API DecorateItemLabelActionCallback
{
public:
    virtual ~DecorateItemLabelActionCallback() = default;
    virtual void OnMouseReleaseEvent(QMouseEvent* event, int64_t decorate_id, QString pic_path) = 0;
};

// One decoration's tile: its picture, a hover frame, the selection frame,
// and a drag image that follows the pointer while the tile is dragged.
//
// Threads: GUI thread.
class QZUIROOM_API DecorateItemLabel : public QLabel
{
    Q_OBJECT
public:
    DecorateItemLabel(QWidget* parent, QSize size, DecorateItemLabelActionCallback* callback);
    ~DecorateItemLabel() override;

    void SetDecorateId(int64_t id) { m_decorateId = id; }
    int64_t DecorateId() const { return m_decorateId; }
    void SetIconPath(const QString& path);
    QString IconPath() const { return m_iconPath; }
    void SetPicPath(const QString& path) { m_picPath = path; }
    QString PicPath() const { return m_picPath; }
    void SetSelected(bool selected);
    bool IsSelected() const { return m_selected; }
    QLabel* DragImage() const { return m_dragImage; }

signals:
    void emitSelectItem(int64_t id);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int64_t m_decorateId = 0;
    QWidget* m_hoverFrame = nullptr;
    QLabel* m_dragImage = nullptr;
    QString m_iconPath;
    QString m_picPath;
    DecorateItemLabelActionCallback* m_callback = nullptr;
    bool m_selected = false;
};

// The floating window of the decoration catalogue: one titled row of tiles
// per group, five tiles a row, scrolled; a tile dragged out and released
// is reported with its id, its picture and the release event. It hangs
// under its anchor (the sticker button) and follows the anchor's window
// when that moves; its title bar drags it.
//
// Threads: GUI thread.
class QZUIROOM_API DecorateItemsWindow : public ScaledImageWidget, public DecorateItemLabelActionCallback
{
    Q_OBJECT
public:
    static constexpr int kTitleHeight = 50;
    static constexpr int kSideMargin = 8;
    static constexpr int kTileSize = 60;
    static constexpr int kTilesPerRow = 5;

    DecorateItemsWindow(QWidget* parent, QWidget* anchor);
    ~DecorateItemsWindow() override;

    void SetView(ViewVideoDecorate* view) { m_view = view; }
    void SetViewDelegate(ViewVideoDecorate* view) { SetView(view); }
    void ItemsLayout(const std::vector<BeautifyDataGroup>& groups);
    void LayoutGroups(const std::vector<BeautifyDataGroup>& groups) { ItemsLayout(groups); }

    void OnMouseReleaseEvent(QMouseEvent* event, int64_t decorate_id, QString pic_path) override;

    // The laid-out rows, for the layout's users and tests.
    int GroupSlotCount() const { return m_groupSlots.size(); }
    QLabel* GroupTitle(int group) const;
    QList<DecorateItemLabel*> GroupTiles(int group) const;
    QWidget* ItemsWidget() const { return m_itemsWidget; }
    // The group's title for the interface language: Chinese for the
    // language types 1, 3 and 4, else English.
    static QString GroupName(const BeautifyDataGroup& group);
    static QString GroupName(const BeautifyDataGroup& group, int langType);

signals:
    void sigDecorateItemMouseRelease(QMouseEvent* event, qint64 decorate_id, QString pic_path);

public slots:
    void OnHideWnd();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void Deselect(int64_t id);
    void FollowAnchor();
    QLabel* MakeTitle();

    QPushButton* m_closeButton = nullptr;
    bool m_dragging = false;
    QPoint m_pressPoint;
    QPoint m_startPosition;
    QPointer<QWidget> m_nativeParent;
    QPointer<QWidget> m_anchor;
    int m_titleHeight = kTitleHeight;
    QWidget* m_itemsWidget = nullptr;
    QScrollArea* m_scrollArea = nullptr;
    int m_sideMargin = kSideMargin;
    QLabel* m_titleLabel = nullptr;
    QPointer<ViewVideoDecorate> m_view;
    QList<QPair<QLabel*, QList<DecorateItemLabel*>>> m_groupSlots;
};
