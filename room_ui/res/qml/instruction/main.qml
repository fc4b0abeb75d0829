import QtQuick 2.12

// The teacher's instruction panel: one tab per instruction type, a grid of
// the tab's instructions, "cancel" and "confirm". The client calls
// sendWinPos, updateTabData, resetStatus and destroyData; the page answers
// with sendMessageToCpp (0 cancel, 1 confirm with the item's JSON, 3 tab
// changed).
Rectangle {
    id: root
    objectName: "instruction_page"
    radius: 8
    color: "#F8F6F1"

    signal sendMessageToCpp(int type, string msg_array)

    property var tabs: []
    property int tabCount: tabs.length
    property int currentTab: 0
    property int selectedIndex: -1
    property var selectedItem: null
    property point winPos: Qt.point(0, 0)
    property bool tipReady: false

    function sendWinPos(x, y) {
        winPos = Qt.point(x, y);
        tipReady = true;
    }
    function updateTabData(list) {
        tabs = list;
        resetStatus();
    }
    function resetStatus() {
        selectedIndex = -1;
        selectedItem = null;
        chooseTab(0, false);
        confirm.forceActiveFocus();
    }
    function destroyData() {
        tabs = [];
        rebuildGrid();
    }
    function chooseTab(index, announce) {
        currentTab = index;
        selectedIndex = -1;
        selectedItem = null;
        tip.visible = false;
        rebuildGrid();
        if (announce) {
            sendMessageToCpp(3, "");
        }
    }
    // What the probes click through.
    function selectItem(index) {
        var items = tabs.length > currentTab ? tabs[currentTab].items : [];
        if (index < 0 || index >= items.length) {
            return false;
        }
        selectedIndex = index;
        selectedItem = items[index];
        return true;
    }
    function pressConfirm() {
        if (selectedItem !== null) {
            sendMessageToCpp(1, JSON.stringify(selectedItem));
        }
    }
    function pressCancel() {
        resetStatus();
        sendMessageToCpp(0, "");
    }

    Row {
        id: tabBar
        objectName: "tabBar"
        anchors.top: parent.top
        anchors.topMargin: 8
        anchors.horizontalCenter: parent.horizontalCenter
        Repeater {
            model: root.tabs
            Item {
                width: 120
                height: 40
                Text {
                    anchors.centerIn: parent
                    text: modelData.title
                    font.pixelSize: 14
                    color: index === root.currentTab ? "#333333" : "#999999"
                }
                Rectangle {
                    visible: index === root.currentTab
                    width: 56
                    height: 3
                    color: "#FFB401"
                    anchors.bottom: parent.bottom
                    anchors.horizontalCenter: parent.horizontalCenter
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: root.chooseTab(index, true)
                }
            }
        }
    }

    // The current tab's cells, made by the page itself so that each is a
    // child object of the grid (named "instruction_item_<commandId>").
    property var cells: []
    property real cellWidth: tabs.length > 0 ? Math.max(120, width / tabs.length) : 120
    function rebuildGrid() {
        for (var i = 0; i < cells.length; ++i) {
            cells[i].destroy();
        }
        var made = [];
        var items = tabs.length > currentTab ? tabs[currentTab].items : [];
        for (var j = 0; j < items.length; ++j) {
            made.push(cellComponent.createObject(flow, {"cellIndex": j, "item": items[j]}));
        }
        cells = made;
    }

    Flickable {
        id: gridArea
        objectName: "grid"
        anchors.top: tabBar.bottom
        anchors.topMargin: 8
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: buttons.top
        anchors.margins: 8
        clip: true
        contentHeight: flow.height
        Flow {
            id: flow
            width: gridArea.width
        }
    }

    Component {
        id: cellComponent
        Item {
            id: cell
            property int cellIndex: 0
            property var item: ({})
            objectName: "instruction_item_" + (item.commandId || cellIndex)
            width: root.cellWidth
            height: 62 + 10
            Rectangle {
                width: 110
                height: 62
                radius: 8
                anchors.centerIn: parent
                color: cell.cellIndex === root.selectedIndex ? "#FFB401" : "white"
                Image {
                    id: picture
                    width: 28
                    height: 28
                    anchors.top: parent.top
                    anchors.topMargin: 6
                    anchors.horizontalCenter: parent.horizontalCenter
                    source: cell.item.pic || ""
                    fillMode: Image.PreserveAspectFit
                }
                Text {
                    id: caption
                    anchors.top: picture.bottom
                    anchors.topMargin: 4
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: cell.item.simplifyWord || ""
                    font.pixelSize: 13
                }
                MouseArea {
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: root.selectItem(cell.cellIndex)
                    onEntered: {
                        if (!root.tipReady) {
                            return;
                        }
                        var at = mapToItem(root, width / 2, caption.y + caption.height);
                        tipText.text = cell.item.descEn || "";
                        tip.x = Math.max(0, Math.min(root.width - tip.width, at.x - tip.width / 2));
                        tip.y = at.y + 2;
                        tip.visible = tipText.text.length > 0;
                    }
                    onExited: tip.visible = false
                }
            }
        }
    }

    Row {
        id: buttons
        spacing: 24
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
        anchors.horizontalCenter: parent.horizontalCenter
        Rectangle {
            width: 96
            height: 32
            radius: 16
            color: "#EEEEEE"
            Text {
                anchors.centerIn: parent
                text: "cancel"
                color: "#885411"
            }
            MouseArea {
                anchors.fill: parent
                onClicked: root.pressCancel()
            }
        }
        Rectangle {
            id: confirm
            objectName: "instruction_confirm"
            width: 96
            height: 32
            radius: 16
            color: root.selectedItem !== null ? "#FFB401" : "#F8D55C"
            opacity: root.selectedItem !== null ? 1.0 : 0.2
            activeFocusOnTab: true
            Text {
                anchors.centerIn: parent
                text: "confirm"
                color: root.selectedItem !== null ? "#FFFFFF" : "#885411"
            }
            MouseArea {
                anchors.fill: parent
                onClicked: root.pressConfirm()
            }
        }
    }

    // The hover tip: the item's English description below its caption.
    BorderImage {
        id: tip
        visible: false
        height: 38
        width: tipText.implicitWidth + 20
        source: "toast.png"
        border { left: 8; top: 8; right: 8; bottom: 8 }
        z: 10
        Text {
            id: tipText
            anchors.centerIn: parent
            color: "white"
            font.pixelSize: 14
        }
    }
}
