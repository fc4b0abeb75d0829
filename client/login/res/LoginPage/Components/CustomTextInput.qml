import QtQuick 2.12

// A single-line input with a fading placeholder and a thin blinking cursor.
Item {
    id: root
    property alias text: input.text
    property alias input: input
    property string tipText: ""
    property color tipTextColor: "#999999"
    property color textColor: "#1E1E1E"
    property int pixelSize: 12
    property int echoMode: TextInput.Normal
    property bool hintsOn: true
    signal accepted()
    clip: true

    TextInput {
        id: input
        objectName: root.objectName + "Text"
        anchors.fill: parent
        verticalAlignment: TextInput.AlignVCenter
        maximumLength: 60
        activeFocusOnTab: true
        selectByMouse: false
        clip: true
        renderType: Text.NativeRendering
        font.family: "Microsoft YaHei"
        font.pixelSize: root.pixelSize
        color: root.textColor
        echoMode: root.echoMode
        inputMethodHints: root.hintsOn ? (Qt.ImhHiddenText | Qt.ImhNoPredictiveText) : Qt.ImhNone
        cursorDelegate: Rectangle {
            width: 1
            height: 28
            color: "#999999"
            visible: input.activeFocus && blink.on
            Timer {
                id: blink
                property bool on: true
                interval: 500
                repeat: true
                running: input.activeFocus
                onTriggered: on = !on
            }
        }
        onAccepted: root.accepted()
    }

    Text {
        anchors.fill: parent
        verticalAlignment: Text.AlignVCenter
        text: root.tipText
        color: root.tipTextColor
        elide: Text.ElideRight
        font.family: "Microsoft YaHei"
        font.pixelSize: root.pixelSize
        textFormat: Text.PlainText
        opacity: input.text.length === 0 && input.cursorPosition === 0 ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 200 } }
    }
}
