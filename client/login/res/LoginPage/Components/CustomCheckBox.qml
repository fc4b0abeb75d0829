import QtQuick 2.12

// A check box drawn with one picture for checked and one for unchecked; a
// click, or Space while Tab has brought the keyboard to it, turns it over.
Item {
    id: root
    property bool checked: false
    signal toggled()

    function turn() {
        root.checked = !root.checked
        root.toggled()
    }

    activeFocusOnTab: true
    Keys.onSpacePressed: root.turn()

    implicitWidth: 20
    implicitHeight: 20

    Image {
        width: 20
        height: 20
        anchors.centerIn: parent
        source: root.checked ? "image://login/login_checked.png"
                             : "image://login/login_nochecked.png"
    }
    Rectangle {
        anchors.centerIn: parent
        width: 24
        height: 24
        radius: 4
        color: "transparent"
        border.width: 1
        border.color: "#534440"
        visible: root.activeFocus
    }
    MouseArea {
        anchors.fill: parent
        onClicked: root.turn()
    }
}
