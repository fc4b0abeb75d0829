import QtQuick 2.12

// Another member's new chat message, floating over the room for a moment.
Rectangle {
    id: bubble
    width: 234
    height: 60
    color: "#D9101426"
    radius: 8
    border.width: 1
    border.color: "#6673F1"

    property string messageText: ""
    signal messageClicked(string message)

    Text {
        anchors.centerIn: parent
        width: parent.width - 20
        text: bubble.messageText
        // Chat text comes from the network: never rendered as markup.
        textFormat: Text.PlainText
        color: "white"
        font.pixelSize: 14
        font.family: "Microsoft YaHei"
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
    }

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onClicked: bubble.messageClicked(bubble.messageText)
        onDoubleClicked: bubble.messageClicked("双击:" + bubble.messageText)
    }
}
