import QtQuick 2.12
import QtQuick.Controls 2.12

// A push button with its own colours for the normal, pressed and disabled
// states.
Button {
    id: root
    property color backgroundColor: "#FFDD23"
    property color disabledColor: "#FFF49E"
    property color textColor: "#534440"
    property color disabledTextColor: "#B2ACAA"
    property color borderColor: "transparent"
    property int radius: 8
    property int pixelSize: 14
    property int textPadding: -1
    leftPadding: textPadding >= 0 ? textPadding : 8
    rightPadding: 8
    topPadding: 20
    bottomPadding: 20
    enabled: false

    contentItem: Text {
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
    background: Rectangle {
        radius: root.radius
        border.width: 2
        border.color: root.borderColor
        color: !root.enabled ? root.disabledColor
                             : (root.down ? Qt.darker(root.backgroundColor, 1.15) : root.backgroundColor)
    }
}
