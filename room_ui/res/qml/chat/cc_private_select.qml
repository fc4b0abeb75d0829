import QtQuick 2.12

// The course consultant's choice between chatting with everyone and with
// the teacher only.
Rectangle {
    id: root
    width: 76
    height: 60
    radius: 6
    color: "#D9101426"

    signal buttonSelected(string msg, int index)
    property int selected: 0

    Column {
        anchors.centerIn: parent
        spacing: 10
        Repeater {
            model: ["Everyone", "Teacher"]
            Text {
                width: 52
                height: 17
                text: modelData
                objectName: "entry_" + index
                font.family: "Microsoft YaHei"
                font.pixelSize: 12
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                color: root.selected === index ? "#FFFFAA0A" : "white"
                MouseArea {
                    anchors.fill: parent
                    onClicked: {
                        root.selected = index
                        root.buttonSelected(modelData, index)
                    }
                }
            }
        }
    }
}
