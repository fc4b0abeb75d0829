import QtQuick 2.12

// A push button with its own colours for the normal, pressed and disabled
// states, made of plain items: the sign-in page loads no controls library
// before it first paints. Tab reaches it while it is enabled; Return, Enter
// and Space press it, and a ring shows it has the keyboard.
Rectangle {
    id: root
    property string text
    property color backgroundColor: "#FFDD23"
    property color disabledColor: "#FFF49E"
    property color textColor: "#534440"
    property color disabledTextColor: "#B2ACAA"
    property color borderColor: "transparent"
    property int pixelSize: 14
    property int textPadding: -1
    property int leftPadding: textPadding >= 0 ? textPadding : 8
    property int rightPadding: 8
    property int topPadding: 20
    property int bottomPadding: 20
    readonly property bool down: pointer.pressed
    signal clicked()

    enabled: false
    activeFocusOnTab: enabled
    Keys.onReturnPressed: root.clicked()
    Keys.onEnterPressed: root.clicked()
    Keys.onSpacePressed: root.clicked()
    implicitWidth: label.implicitWidth + leftPadding + rightPadding
    implicitHeight: label.implicitHeight + topPadding + bottomPadding
    radius: 8
    border.width: 2
    border.color: activeFocus ? "#534440" : borderColor
    color: !enabled ? disabledColor : (down ? Qt.darker(backgroundColor, 1.15) : backgroundColor)

    Text {
        id: label
        anchors.fill: parent
        anchors.leftMargin: root.leftPadding
        anchors.rightMargin: root.rightPadding
        text: root.text
        font.family: "Microsoft YaHei"
        font.pixelSize: root.pixelSize
        textFormat: Text.PlainText
        horizontalAlignment: root.textPadding >= 0 ? Text.AlignLeft : Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        color: !root.enabled ? root.disabledTextColor
                             : (root.down ? Qt.darker(root.textColor, 1.15) : root.textColor)
    }
    MouseArea {
        id: pointer
        anchors.fill: parent
        onClicked: root.clicked()
    }
}
